#include "platform/commit.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

CommitResult CommitFile(File& file, std::string_view temporaryName, std::string_view finalName,
                        std::string_view bytes, std::optional<std::uint32_t> time) {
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
  if (const int synced = Sync(file); synced != kIoOk) {
    return failed(CommitStep::kSync, synced);
  }
  if (const int closed = Close(file); closed != kIoOk) {
    return failed(CommitStep::kClose, closed);
  }
  if (const int renamed = Rename(temporaryName, finalName); renamed != kIoOk) {
    return failed(CommitStep::kRename, renamed);
  }
  if (const int synced = SyncDirectory(DirectoryPart(finalName)); synced != kIoOk) {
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
