// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The durable commit, the one way a file of the program appears whole: it is written under a
// temporary name in the directory it is for and takes its final name only once it is complete
// on disk, so a stop at any moment leaves under the final name either what was there before or
// the whole new file, never a part of it. Three modes say what the final name may hold: a new
// NodeList or index replaces its name (and that name in other cases), a new message, flow file
// or packet never replaces anything, and an updated flow file or packet replaces exactly the
// file it was made from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/noreplace.h"  // kIoFileExists

namespace platform {

enum class CommitMode {
  // The final name and the names that differ from it only in case are replaced: they are one
  // file to a program that reads names without regard to case.
  kReplace,
  // The final name must be free in every case. A taken name answers kIoFileExists and the
  // temporary file stays, whole and closed, for NameCommittedFile under another name or for
  // AbandonFile.
  kNoReplace,
  // The file of exactly the final name is replaced, and its permissions and owner pass to the
  // new file as far as the system allows, so the programs that share it keep their access.
  // Files whose names differ from it only in case are other files and stay.
  kUpdate,
};

// The steps of a commit in their order; kDone when every one succeeded.
enum class CommitStep { kDone, kWrite, kSync, kClose, kRename, kSyncDirectory };

// Which step failed and its DOS result code, so that each caller reports it in its own words.
struct CommitResult {
  CommitStep failedStep = CommitStep::kDone;
  int code = kIoOk;
};

// Creates, exclusively, an empty file under a temporary name of this process in `directory`
// (empty, or ending in a separator) and opens it for writing; `temporaryName` is its path. The
// name ("." first, ".tmp" last) is one that no mailer, tosser or NodeDiff search takes, and is
// unique even beside a process of the same id in another container.
[[nodiscard]] int CreateTemporaryFile(File& file, std::string_view directory,
                                      std::string& temporaryName);

// Erases in `directory` the temporary files that CreateTemporaryFile made for the process
// `processId` and that are still there: that process was killed before it committed or
// abandoned them. Only regular files go, and a directory that cannot be read is passed over.
// The caller makes sure that process no longer runs.
void EraseTemporaryLeftovers(std::string_view directory, int processId);

// `file` is open for writing under `temporaryName`. The commit writes `bytes` to it, sets its
// last-write time to `time` when one is given (after the last write and before the sync, so
// both reach the disk; a time that cannot be set fails nothing), forces it to disk, closes it,
// gives it `finalName` as `mode` says, and forces the directory's entries to disk. A step that
// fails before the final name is given abandons the file (AbandonFile), except a taken name in
// kNoReplace. A failed directory sync takes a new name back again under kNoReplace, since the
// caller is told the file was not written; a name that replaced a file keeps the new file.
// The lock of a temporary file (temporary.h) is held until its name is given or erased.
[[nodiscard]] CommitResult CommitFile(File& file, std::string_view temporaryName,
                                      std::string_view finalName, std::string_view bytes = {},
                                      std::optional<std::uint32_t> time = std::nullopt,
                                      CommitMode mode = CommitMode::kReplace);

// The naming steps of CommitFile alone, for a file that a kNoReplace commit left whole under
// its temporary name because its name was taken.
[[nodiscard]] CommitResult NameCommittedFile(std::string_view temporaryName,
                                             std::string_view finalName, CommitMode mode);

// Gives up a file written under a temporary name: closes it when open and erases the name.
void AbandonFile(File& file, std::string_view temporaryName);

}  // namespace platform
