// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/iocodes.h"
#include "platform/paths.h"

namespace platform {

namespace {

// A name another run holds (a process of the same id in another container) is tried again
// with a number after the process id.
constexpr int kTemporaryAttempts = 8;

std::string UniquePart(int attempt) {
  std::string part = std::to_string(getpid());
  if (attempt > 0) {
    part += "-" + std::to_string(attempt);
  }
  return part;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A regular file goes only when this run can lock it, so its writer has ended; the name must
// still be that file when it goes. A link, a FIFO or a socket under a temporary name was never
// written by a run and goes at once; a directory stays.
void EraseIfLeftover(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) {
      (void)unlink(path.c_str());
    }
    return;
  }
  struct stat opened;
  struct stat named;
  if (fstat(fd, &opened) == 0 && !S_ISDIR(opened.st_mode)) {
    const bool unused = !S_ISREG(opened.st_mode) || flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (unused && lstat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
      (void)unlink(path.c_str());
    }
  }
  close(fd);
}

void EraseLeftovers(const std::string& directory, std::string_view finalNamePart,
                    std::string_view suffix) {
  const std::string resolved = DiskPath(directory);
  const std::string diskNamePart = Cp437ToUtf8(finalNamePart);
  DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str());
  if (dir == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (IsTemporaryName(entry->d_name, diskNamePart, suffix)) {
      EraseIfLeftover(resolved + entry->d_name);
    }
  }
  closedir(dir);
}

// Locks the new file for as long as its run needs it. False when another run took the file in
// the instant between its creation and the lock (it took it for a leftover): the name is that
// run's to erase. A file system without locks leaves the file unlocked.
bool HoldLock(const File& file) {
  if (flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
    return errno != EWOULDBLOCK;
  }
  struct stat opened;
  struct stat named;
  return fstat(file.fd, &opened) == 0 && lstat(DiskPath(file.path).c_str(), &named) == 0 &&
         SameFile(opened, named);
}

}  // namespace

bool IsTemporaryName(std::string_view name, std::string_view finalNamePart,
                     std::string_view suffix) {
  if (name.size() <= finalNamePart.size() + 1 + suffix.size() || !name.starts_with(finalNamePart) ||
      name[finalNamePart.size()] != '.' || !name.ends_with(suffix)) {
    return false;
  }
  const std::string_view unique =
      name.substr(finalNamePart.size() + 1, name.size() - finalNamePart.size() - 1 - suffix.size());
  if (unique.front() < '0' || unique.front() > '9') {
    return false;
  }
  return unique.find_first_not_of("0123456789-") == std::string_view::npos;
}

std::string TemporaryNameOf(std::string_view finalName, std::string_view suffix) {
  return NormalizeSeparators(finalName) + "." + UniquePart(0) + std::string(suffix);
}

int CreateTemporary(File& file, std::string_view finalName, std::string_view suffix,
                    std::string& temporaryName) {
  const std::string normal = NormalizeSeparators(finalName);
  EraseLeftovers(DirectoryPart(normal), NamePart(normal), suffix);
  int result = kIoAccessDenied;
  for (int attempt = 0; attempt < kTemporaryAttempts && result == kIoAccessDenied; ++attempt) {
    temporaryName = normal + "." + UniquePart(attempt) + std::string(suffix);
    result = CreateExclusive(file, temporaryName);
    if (result == kIoOk && !HoldLock(file)) {
      (void)Close(file);
      result = kIoAccessDenied;
    }
  }
  return result;
}

}  // namespace platform
