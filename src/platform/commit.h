#pragma once
// The durable commit: a file is written under a temporary name and takes its final name only
// once it is whole on disk, so a stop at any moment leaves under the final name either what was
// there before or the whole new file, never a part of it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/iocodes.h"

namespace platform {

// The steps of a commit in their order; kDone when every one succeeded.
enum class CommitStep { kDone, kWrite, kSync, kClose, kRename, kSyncDirectory };

// Which step failed and its DOS result code, so that each caller reports it in its own words.
struct CommitResult {
  CommitStep failedStep = CommitStep::kDone;
  int code = kIoOk;
};

// `file` is open for writing under `temporaryName`. The commit writes `bytes` to it, sets its
// last-write time to `time` when one is given (after the last write and before the sync, so
// both reach the disk; a time that cannot be set fails nothing), forces it to disk, closes it,
// renames it to `finalName`, replacing that name and the names that differ from it only in
// case, and forces the directory's entries to disk. A step that fails before the rename has
// succeeded abandons the file (AbandonFile); a failed directory sync leaves the file in place.
// The lock of a temporary file (temporary.h) is held until the rename or the erasure is done.
[[nodiscard]] CommitResult CommitFile(File& file, std::string_view temporaryName,
                                      std::string_view finalName, std::string_view bytes = {},
                                      std::optional<std::uint32_t> time = std::nullopt);

// Gives up a file written under a temporary name: closes it when open and erases the name.
void AbandonFile(File& file, std::string_view temporaryName);

}  // namespace platform
