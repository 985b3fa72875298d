// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "platform/iofailure.h"
#include "platform/noreplace.h"
#include "platform/paths.h"

namespace platform {

namespace {

// A second descriptor of the file, which keeps the lock of a temporary file (temporary.h) after
// the file is closed and until its name is changed or erased; -1 when none can be had, which
// costs only that lock.
struct LockHold {
  int fd;
  explicit LockHold(const File& file)
      : fd(IsOpen(file) ? fcntl(file.fd, F_DUPFD_CLOEXEC, 0) : -1) {}
  ~LockHold() {
    if (fd >= 0) {
      close(fd);
    }
  }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
};

constexpr std::string_view kTemporaryPrefix = ".dorvane-";
constexpr std::string_view kTemporarySuffix = ".tmp";
// A name that is taken is tried again with another random part; an exclusive creation that
// fails this often fails for another reason (the directory refuses new files).
constexpr int kTemporaryAttempts = 8;

// The names of a process's temporary files begin so: the id is followed by the random part.
std::string TemporaryStart(int processId) {
  return std::string(kTemporaryPrefix) + std::to_string(processId) + "-";
}

std::string RandomPart() {
  static std::mt19937_64 generator{std::random_device{}()};
  return std::to_string(generator() % 1'000'000'000u);
}

// The directory as it exists on disk, the name as written.
std::string TargetOf(std::string_view name) {
  return DiskPathOfNew(name);
}

// The permissions, owner and group of the file being replaced pass to its replacement; an
// owner that this process may not give (it is not root) still leaves the group, where allowed.
void TakeOverAccess(File& file, std::string_view finalName) {
  struct stat info;
  if (stat(TargetOf(finalName).c_str(), &info) != 0) {
    return;
  }
  (void)fchmod(file.fd, info.st_mode & 07777);
  if (fchown(file.fd, info.st_uid, info.st_gid) != 0) {
    (void)fchown(file.fd, static_cast<uid_t>(-1), info.st_gid);
  }
}

// rename(2) onto exactly the final name: what stands there is replaced, other cases stay.
int RenameOver(std::string_view from, std::string_view to) {
  if (::rename(DiskPath(from).c_str(), TargetOf(to).c_str()) == 0) {
    return kIoOk;
  }
  const int error = errno;
  const std::string target = ProgramPath(TargetOf(to));
  if (error == ENOENT && (ParentDirectoryMissing(from) || ParentDirectoryMissing(to))) {
    return NoteIoFailure(kIoPathNotFound, target, error);
  }
  return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kOther), target, error);
}

int GiveName(std::string_view temporaryName, std::string_view finalName, CommitMode mode) {
  switch (mode) {
    case CommitMode::kNoReplace:
      return RenameNoReplace(temporaryName, finalName);
    case CommitMode::kUpdate:
      return RenameOver(temporaryName, finalName);
    case CommitMode::kReplace:
      break;
  }
  return Rename(temporaryName, finalName);
}

}  // namespace

int CreateTemporaryFile(File& file, std::string_view directory, std::string& temporaryName) {
  int result = kIoOk;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporaryName = std::string(directory) + TemporaryStart(getpid()) + RandomPart() +
                    std::string(kTemporarySuffix);
    result = CreateExclusive(file, temporaryName);
    if (result != kIoAccessDenied) {
      break;
    }
  }
  return result;
}

void EraseTemporaryLeftovers(std::string_view directory, int processId) {
  const std::string resolved = ResolveCase(NormalizeSeparators(directory));
  DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str());
  if (dir == nullptr) {
    return;
  }
  const std::string start = TemporaryStart(processId);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(start) || !name.ends_with(kTemporarySuffix)) {
      continue;
    }
    const std::string path = resolved + std::string(name);
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      (void)unlink(path.c_str());
    }
  }
  closedir(dir);
}

CommitResult CommitFile(File& file, std::string_view temporaryName, std::string_view finalName,
                        std::string_view bytes, std::optional<std::uint32_t> time,
                        CommitMode mode) {
  const LockHold hold(file);
  const auto failed = [&](CommitStep step, int code) {
    AbandonFile(file, temporaryName);
    return CommitResult{step, code};
  };
  if (const int written = Write(file, bytes.data(), bytes.size()); written != kIoOk) {
    return failed(CommitStep::kWrite, written);
  }
  if (time) {
    (void)SetFileTime(file, *time);
  }
  if (mode == CommitMode::kUpdate) {
    TakeOverAccess(file, finalName);
  }
  if (const int synced = Sync(file); synced != kIoOk) {
    return failed(CommitStep::kSync, synced);
  }
  if (const int closed = Close(file); closed != kIoOk) {
    return failed(CommitStep::kClose, closed);
  }
  return NameCommittedFile(temporaryName, finalName, mode);
}

CommitResult NameCommittedFile(std::string_view temporaryName, std::string_view finalName,
                               CommitMode mode) {
  if (const int named = GiveName(temporaryName, finalName, mode); named != kIoOk) {
    if (!(mode == CommitMode::kNoReplace && named == kIoFileExists)) {
      (void)Erase(temporaryName);
    }
    return CommitResult{CommitStep::kRename, named};
  }
  if (const int synced = SyncDirectory(DirectoryPart(NormalizeSeparators(finalName)));
      synced != kIoOk) {
    // A new name that may not survive a crash is not reported as written: the caller is told
    // the file was not written, so it must not be there either.
    if (mode == CommitMode::kNoReplace) {
      (void)Erase(finalName);
    }
    return CommitResult{CommitStep::kSyncDirectory, synced};
  }
  return CommitResult{};
}

void AbandonFile(File& file, std::string_view temporaryName) {
  if (IsOpen(file)) {
    (void)Close(file);
  }
  (void)Erase(temporaryName);
}

}  // namespace platform
