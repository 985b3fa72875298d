// SPDX-License-Identifier: GPL-2.0-or-later
#include "disposal/move.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/commit.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/makedir.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/removals.h"
#include "platform/search.h"
#include "platform/temporary.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"

namespace disposal {
namespace {

// A block of a move holds at most 65,535 bytes: the most one read of the copy loop moves.
constexpr std::size_t kLargestCopyBlock = 65535;
// With less free memory than this the copy goes through a block of this size that the move
// keeps on the stack, so a move never fails for want of memory; it is only slower.
constexpr std::size_t kFallbackCopyBlock = 512;
// The copy is written under a temporary name of the run with this suffix
// (NODEDIFF.052.4711.mov) and renamed only once it is complete and on disk: the move directory
// never shows a partial NodeDiff under its name, and a file of that name there is replaced only
// by a whole copy. No NodeDiff search pattern (NAME.???, NAME.*) matches such a name.
constexpr std::string_view kCopySuffix = ".mov";

constexpr std::string_view kMoveToPathError =
    "Error in MoveTo path. Check your configuration file.";
constexpr std::string_view kDiskFullError = "Not enough disk space to move NodeDiff.";

// The stop of a move that MoveDiffPath does not take, with the directory and `error` (errno).
[[noreturn]] void StopOnMoveToPath(state::Run& run, int error) {
  report::FatalError(run.log, kMoveToPathError, report::kExitFailure,
                     {report::DirectoryLine(run.config.MoveDiffPath, error)});
}

struct CopyBuffer {
  std::array<char, kFallbackCopyBlock> fallback{};
  std::unique_ptr<char[]> block;
  char* data = fallback.data();
  std::size_t size = fallback.size();
};

// Taken once per call: the largest free block, at most 65,535 bytes.
void TakeCopyBuffer(CopyBuffer& buffer) {
  const std::size_t size = std::min(platform::LargestFreeBlock(), kLargestCopyBlock);
  if (size <= buffer.fallback.size()) {
    return;
  }
  buffer.block.reset(new (std::nothrow) char[size]);
  if (buffer.block) {
    buffer.data = buffer.block.get();
    buffer.size = size;
  }
}

struct MoveFiles {
  std::string source;
  std::string copy;
  std::string target;
  platform::File in;
  platform::File out;
};

// Gives up a move before a stop: both files closed, the partial copy erased, the source left
// in place untouched.
void AbandonMove(MoveFiles& files) {
  (void)platform::Close(files.in);
  platform::AbandonFile(files.out, files.copy);
}

// Stops on a failed step of the move. A write that the disk could not take (a short write, a
// full disk) has its own message; any other failure its I/O message.
void StopOnFailure(state::Run& run, int result, std::string_view operation, bool writing) {
  if (result == platform::kIoOk) {
    return;
  }
  if (writing && result == platform::kIoDiskWrite) {
    report::FatalError(run.log, kDiskFullError, report::kExitFailure);
  }
  report::CheckIo(run.log, result, operation);
}

// The operation of a failed commit step of the copy. The copy loop has written everything, so
// the commit writes nothing and fails at the earliest in its sync.
std::string_view CommitOperation(platform::CommitStep step) {
  switch (step) {
    case platform::CommitStep::kClose:
      return "Close moved NodeDiff.";
    case platform::CommitStep::kRename:
      return "Rename moved NodeDiff.";
    case platform::CommitStep::kSyncDirectory:
      return "Flush MoveTo path.";
    default:
      return "Flush moved NodeDiff.";
  }
}

// Stops on a failed read or write of the copy loop, the move abandoned first.
void CheckCopyStep(state::Run& run, MoveFiles& files, int result, std::string_view operation,
                   bool writing) {
  if (result != platform::kIoOk) {
    AbandonMove(files);
    StopOnFailure(run, result, operation, writing);
  }
}

void CopyBlocks(state::Run& run, MoveFiles& files, CopyBuffer& buffer) {
  for (;;) {
    std::size_t got = 0;
    CheckCopyStep(run, files, platform::Read(files.in, buffer.data, buffer.size, got),
                  "Read NodeDiff for moving.", false);
    if (got == 0) {
      return;
    }
    CheckCopyStep(run, files, platform::Write(files.out, buffer.data, got), "Write moved NodeDiff.",
                  true);
  }
}

// The original could not be erased after its copy was made (an inbound the run's user may not
// write to): the copy goes again, or the NodeDiff would lie in both places, moved once more by
// the next run or sent from a place it may yet leave. The move stays owed.
void TakeCopyBack(state::Run& run, const MoveFiles& files, std::string_view what,
                  const std::string& name, int erased) {
  const std::vector<std::string> reason = report::FailedFileLines(erased);
  report::CheckIo(run.log, platform::Erase(files.target), "Erase moved NodeDiff.");
  (void)platform::SyncDirectory(run.config.MoveDiffPath);
  report::Warning(run.log, std::string(what) + " not moved: " + name + " cannot be erased.",
                  reason);
}

// Moves one file, a NodeDiff or a NodeList (`what`); false when the original could not be
// erased and stays where it arrived.
bool MoveOneFile(state::Run& run, const std::string& name, CopyBuffer& buffer,
                 std::string_view what, platform::Removals& removals) {
  MoveFiles files;
  files.source = run.config.NodeDiffPath + name;
  files.target = run.config.MoveDiffPath + name;
  report::CheckIo(run.log, platform::OpenRead(files.in, files.source), "Open NodeDiff for moving.");
  if (platform::CreateTemporary(files.out, files.target, kCopySuffix, files.copy) !=
      platform::kIoOk) {
    (void)platform::Close(files.in);
    StopOnMoveToPath(run, platform::LastIoFailure().error);
  }
  // A MoveDiffPath that names the NodeDiff directory itself (under any spelling or link) shows
  // the copy in NodeDiffPath as well. The file is then already where a move would put it, and
  // copying it onto itself would destroy it: it stays as it is.
  if (platform::IsRegularFile(run.config.NodeDiffPath + platform::NamePart(files.copy))) {
    AbandonMove(files);
    return true;
  }
  CopyBlocks(run, files, buffer);
  // The copy is closed and erased by a failed commit; the source stays untouched.
  const platform::CommitResult commit = platform::CommitFile(files.out, files.copy, files.target);
  if (commit.failedStep != platform::CommitStep::kDone) {
    (void)platform::Close(files.in);
    StopOnFailure(run, commit.code, CommitOperation(commit.failedStep),
                  commit.failedStep != platform::CommitStep::kRename);
  }
  // The whole copy is on disk under its name; only now does the source go.
  (void)platform::Close(files.in);
  const int erased = platform::EraseNoted(removals, files.source);
  if (erased != platform::kIoOk) {
    TakeCopyBack(run, files, what, name, erased);
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> FilesToMove(const state::Run& run) {
  std::vector<std::string> names;
  if (!config::MovesUsedNodeDiffs(run.config)) {
    return names;
  }
  // Files an unpacker extracted are never moved: only those that arrived from outside. The
  // plain NodeDiffs of other days that the pattern finds wait for their own pass.
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::WeekPattern(run))) {
    if (state::IsPreexisting(run, found.name) &&
        state::IsFormOf(found.name, state::WeekPlainName(run))) {
      names.push_back(found.name);
    }
  }
  return names;
}

void CheckMoveToPath(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  if (!config::MovesUsedNodeDiffs(cfg)) {
    return;
  }
  if (!platform::DirectoryExists(cfg.MoveDiffPath)) {
    StopOnMoveToPath(run, platform::Exists(cfg.MoveDiffPath) ? ENOTDIR : ENOENT);
  }
  if (const int error = platform::WriteAccessError(cfg.MoveDiffPath); error != 0) {
    StopOnMoveToPath(run, error);
  }
}

std::vector<std::string> MoveNodeDiff(state::Run& run) {
  if (run.config.MoveDiffPath.empty()) {
    return {};
  }
  if (run.config.DeleteNodeDiff) {
    report::Warning(run.log, "Move function aborted. Delete NodeDiff flag set !");
    return {};
  }
  return MoveNamedNodeDiffs(run, FilesToMove(run)).kept;
}

MoveOutcome MoveNamedNodeDiffs(state::Run& run, const std::vector<std::string>& names) {
  platform::ConsoleWrite("Moving Diff ... ");
  CopyBuffer buffer;
  TakeCopyBuffer(buffer);
  MoveOutcome outcome;
  platform::Removals removals;
  for (const std::string& name : names) {
    if (platform::IsRegularFile(run.config.NodeDiffPath + name)) {
      if (!MoveOneFile(run, name, buffer, "NodeDiff", removals)) {
        outcome.kept.push_back(name);
      }
    } else if (!platform::IsRegularFile(run.config.MoveDiffPath + name)) {
      outcome.missing.push_back(name);
    }
  }
  // Once the move is struck from the record, no run would take up an original that came back.
  report::SyncRemovals(run.log, removals);
  // A file not moved was warned of; the move is not reported done.
  if (outcome.kept.empty()) {
    platform::ConsoleLine("Done.");
    report::LogLine(run.log, report::kMarkProgress, "NodeDiff moved.");
  }
  return outcome;
}

bool MoveArrivedFile(state::Run& run, const std::string& name) {
  CopyBuffer buffer;
  TakeCopyBuffer(buffer);
  platform::Removals removals;
  const bool moved = MoveOneFile(run, name, buffer, "NodeList", removals);
  report::SyncRemovals(run.log, removals);
  return moved;
}

}  // namespace disposal
