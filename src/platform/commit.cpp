#include "platform/commit.h"

#include "platform/paths.h"

namespace platform {

CommitResult CommitFile(File& file, std::string_view temporaryName, std::string_view finalName,
                        std::string_view bytes, std::optional<std::uint32_t> time) {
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
