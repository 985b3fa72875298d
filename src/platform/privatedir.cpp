// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/privatedir.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/iocodes.h"
#include "platform/paths.h"

namespace platform {

namespace {

constexpr mode_t kPrivateMode = 0700;
constexpr int kMakeAttempts = 8;
// Descriptors nftw may hold open at once while it walks a tree.
constexpr int kWalkDescriptors = 16;

std::string NamePrefix(std::string_view purpose) {
  return ".dorvane-" + std::string(purpose) + "-";
}

void RemoveTree(const std::string& path);

// Post-order: every entry goes, a directory once its entries have gone. A directory that an
// archive left without permissions is opened up and walked on its own.
int RemoveEntry(const char* path, const struct stat*, int kind, FTW*) {
  if (kind == FTW_DNR) {
    if (chmod(path, S_IRWXU) == 0 && access(path, R_OK | X_OK) == 0) {
      RemoveTree(path);
    }
  } else if (kind == FTW_DP) {
    (void)rmdir(path);
  } else {
    (void)unlink(path);
  }
  return 0;
}

void RemoveTree(const std::string& path) {
  (void)nftw(path.c_str(), RemoveEntry, kWalkDescriptors, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
}

// The directory is locked through a descriptor of its own; a run that cannot lock it (another
// run holds it) leaves it alone.
int LockDirectory(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return -1;
  }
  return fd;
}

// Leftovers of the same purpose whose run has ended.
void RemoveLeftovers(const std::string& parent, std::string_view purpose) {
  const std::string prefix = NamePrefix(purpose);
  DIR* dir = opendir(parent.empty() ? "." : parent.c_str());
  if (dir == nullptr) {
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) ||
        name.substr(prefix.size()).find_first_not_of("0123456789-") != std::string_view::npos) {
      continue;
    }
    const std::string path = parent + std::string(name);
    const int fd = LockDirectory(path);
    if (fd >= 0) {
      RemoveTree(path);
      close(fd);
    }
  }
  closedir(dir);
}

}  // namespace

int MakePrivateDirectory(std::string_view parent, std::string_view purpose,
                         PrivateDirectory& made) {
  std::string directory = ResolveCase(parent);
  if (!directory.empty() && directory.back() != kSeparator) {
    directory += kSeparator;
  }
  RemoveLeftovers(DiskPath(directory), purpose);
  int result = kIoAccessDenied;
  for (int attempt = 0; attempt < kMakeAttempts && result == kIoAccessDenied; ++attempt) {
    std::string path = directory + NamePrefix(purpose) + std::to_string(getpid());
    if (attempt > 0) {
      path += "-" + std::to_string(attempt);
    }
    const std::string onDisk = DiskPath(path);
    if (mkdir(onDisk.c_str(), kPrivateMode) != 0) {
      result = errno == ENOENT && ParentDirectoryMissing(path)
                   ? kIoPathNotFound
                   : DosCodeFromErrno(errno, IoDirection::kWrite);
      continue;
    }
    made.lockFd = LockDirectory(onDisk);
    if (made.lockFd < 0) {
      continue;  // taken for a leftover by another run in the same instant: its to remove
    }
    made.path = path + kSeparator;
    result = kIoOk;
  }
  return result;
}

void RemovePrivateDirectory(PrivateDirectory& made) {
  if (made.path.empty()) {
    return;
  }
  RemoveTree(DiskPath(made.path.substr(0, made.path.size() - 1)));
  if (made.lockFd >= 0) {
    close(made.lockFd);
  }
  made = PrivateDirectory{};
}

bool IsPlainFile(std::string_view name) {
  struct stat info;
  return lstat(DiskPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace platform
