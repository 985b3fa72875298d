// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/turnover.h"

#include "apply/changelog.h"
#include "apply/crc.h"
#include "config/record.h"
#include "index/index.h"
#include "locate/discovery.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/removals.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "state/names.h"
#include "state/pending.h"
#include "state/run.h"
#include "text/buffers.h"
#include "text/filename.h"
#include "text/textfile.h"
#include "text/words.h"

namespace apply {
namespace {

constexpr std::string_view kCrcCorrupt =
    "CRC checking is impossible. NodeList file format corrupt.";

// The list is flushed by this check, where the data reach the disk on closing; the header is
// the first line stored, kept from the writing, so the file is not read back.
void VerifyCrc(state::Run& run, std::string_view header) {
  report::CheckIo(run.log, text::FlushText(run.newNodeListFile), "Close NodeList.");
  const std::optional<std::uint16_t> announced = AnnouncedCrc(header);
  if (!announced) {
    report::FatalError(run.log, kCrcCorrupt, report::kExitFailure);
  }
  if (*announced == run.crcAccumulator) {
    report::LogLine(run.log, report::kMarkProgress, "CRC Ok.");
  } else {
    report::Warning(run.log, "Calculated and real CRC are differs.");
  }
}

// Why discovery would refuse the new list as the section's current list, read back from the
// file by discovery's own rule; empty when it would take it. A trimmed list also needs an index
// whose first range holds the header (full-list line 1), or its header is not in the file.
std::string RefusalOfNewList(state::Run& run) {
  report::CheckIo(run.log, text::FlushText(run.newNodeListFile), "Close NodeList.");
  const std::string listName = run.sectionListName + "." + run.nextExtension;
  const state::RangeTables& ranges = run.ranges;
  if (run.trimmedList && (ranges.rangeCount == 0 || ranges.newRanges[0].start != 1)) {
    return listName + " index does not hold its header line.";
  }
  text::TextFile file;
  const locate::ListHeader header = locate::ReadListHeader(run.log, file, run.newNodeListFile.name);
  const locate::HeaderVerdict verdict =
      locate::JudgeHeader(header.line, run.nextExtension, run.config.PairByHeader).verdict;
  if (verdict != locate::HeaderVerdict::kAccepted) {
    return locate::RefusalMessage(verdict, listName);
  }
  if (header.trimmed != run.trimmedList) {
    return listName + " begins with the cut marker of a trimmed NodeList.";
  }
  return {};
}

// The new list is complete on disk under its temporary name before it takes its final name,
// and the rename is on disk before anything old is erased: a run stopped at any moment leaves
// either the old state or the new list whole, never a partial list under a NodeList name.
void CommitNewNodeList(state::Run& run, const std::string& name) {
  text::TextFile& file = run.newNodeListFile;
  const platform::CommitResult commit = text::CommitText(file, name, run.nodeDiffTime);
  text::ReleaseSizedBuffer(file);
  CheckCommit(run, commit, "Close new NodeList.", "Rename new NodeList.");
}

// Before the new list takes its name, the pending record says which file that is, and that a
// compile is owed for it: a run that finishes this one's work then tells the list made from
// an older file of the same name (last year's, kept with DeleteNodeList off).
void NoteNewList(state::Run& run) {
  const bool compiles = config::CompilerConfigured(run.config);
  if (run.pendingBlocked || (!run.pendingRecorded && !compiles)) {
    return;
  }
  report::CheckIo(run.log, text::FlushText(run.newNodeListFile), "Close new NodeList.");
  state::MadeList made;
  report::CheckIo(run.log, ReadMadeList(run.newNodeListFile.name, made), "Read new NodeList.");
  state::NoteTurnover(run, made, compiles);
}

// At most one packed NodeDiff goes: the first letter-named file found.
void DeletePackedNodeDiff(state::Run& run, platform::Removals& removals) {
  for (const platform::FoundFile& found :
       platform::FindFiles(PackedNodeDiffPattern(run.nodeDiffFile.name))) {
    if (!text::IsLetterNamed(found.name)) {
      continue;
    }
    report::CheckIo(run.log, platform::EraseNoted(removals, run.config.NodeDiffPath + found.name),
                    "Erase packed NodeDiff.");
    return;
  }
}

// A letter-named NodeDiff that PairByHeader took as it arrived did not come from a packed
// file, and another letter-named file of its day is not its packed form; one an unpacker gave
// is a copy, whose packed file goes with it.
bool TakenAsItArrived(const state::Run& run) {
  const std::string name = platform::NamePart(run.nodeDiffFile.name);
  return text::IsLetterNamed(name) && state::IsPreexisting(run, name);
}

void DeleteNodeDiff(state::Run& run, platform::Removals& removals) {
  report::CheckIo(run.log, platform::EraseNoted(removals, run.nodeDiffFile.name),
                  "Erase NodeDiff.");
  if (!TakenAsItArrived(run)) {
    DeletePackedNodeDiff(run, removals);
  }
  report::LogLine(run.log, report::kMarkProgress, "Compiled NodeDiff deleted.");
}

}  // namespace

void CheckCommit(state::Run& run, const platform::CommitResult& commit,
                 std::string_view closeOperation, std::string_view renameOperation) {
  switch (commit.failedStep) {
    case platform::CommitStep::kDone:
      break;
    case platform::CommitStep::kWrite:
    case platform::CommitStep::kSync:
    case platform::CommitStep::kClose:
      report::CheckIo(run.log, commit.code, closeOperation);
      break;
    case platform::CommitStep::kRename:
    case platform::CommitStep::kSyncDirectory:
      report::CheckIo(run.log, commit.code, renameOperation);
      break;
  }
}

void DeleteOldNodeList(state::Run& run, platform::Removals& removals) {
  report::CheckIo(run.log, platform::EraseNoted(removals, run.nodeListFile.name),
                  "Erase NodeList.");
  if (run.trimmedList) {
    // Usually absent, when the index was kept inside the list.
    (void)platform::EraseNoted(removals, nodeindex::OutsideIndexName(run, run.currentExtension));
  }
  report::LogLine(run.log, report::kMarkProgress, "Old NodeList deleted.");
}

int ReadMadeList(const std::string& path, state::MadeList& made) {
  platform::File file;
  if (const int opened = platform::OpenRead(file, path); opened != platform::kIoOk) {
    return opened;
  }
  made = state::MadeList{};
  std::string block(1 << 16, '\0');
  for (;;) {
    std::size_t got = 0;
    if (const int read = platform::Read(file, block.data(), block.size(), got);
        read != platform::kIoOk) {
      (void)platform::Close(file);
      return read;
    }
    if (got == 0) {
      break;
    }
    made.size += static_cast<std::int64_t>(got);
    made.crc = CrcAddBytes(made.crc, std::string_view(block.data(), got));
  }
  return platform::Close(file);
}

std::optional<std::uint16_t> AnnouncedCrc(std::string_view header) {
  const std::size_t colon = header.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t from = colon + 2;
  const std::string_view digits = from < header.size() ? header.substr(from, 5) : "";
  const std::optional<std::int32_t> number = text::ParseCount(digits);
  if (!number) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*number);
}

std::string PackedNodeDiffPattern(std::string_view diffName) {
  std::string pattern(diffName);
  const std::size_t nameStart = platform::DirectoryPart(pattern).size();
  const std::size_t dot = pattern.rfind('.');
  if (dot != std::string::npos && dot >= nameStart && dot + 1 < pattern.size()) {
    pattern[dot + 1] = '?';
  }
  return pattern;
}

void FinishNodeDiff(state::Run& run, std::string_view header, nodelist::ListEdits* edits) {
  const config::ConfigRecord& cfg = run.config;
  if (cfg.CheckCrc && !run.trimmedList) {
    VerifyCrc(run, header);
  }
  if (cfg.CheckCrc && run.trimmedList) {
    report::LogLine(run.log, report::kMarkWarning,
                    "CRC checking is impossible. You have cutted NodeList.");
  }
  run.newListRejected = false;
  if (const std::string refusal = RefusalOfNewList(run); !refusal.empty()) {
    // Nothing old goes for it, and the next run starts again from the old list.
    const std::string kept = run.newNodeListName + std::string(kRejectedSuffix);
    CommitNewNodeList(run, kept);
    run.newListRejected = true;
    report::Warning(run.log, std::string(kListRejected) + refusal + std::string(kKeptAs) +
                                 platform::NamePart(kept) + ".");
  } else {
    if (run.trimmedList) {
      nodeindex::WriteIndex(run);
    }
    NoteNewList(run);
    CommitNewNodeList(run, run.newNodeListName);
    if (edits != nullptr) {
      LogListChanges(run, *edits);
    }
  }

  report::CheckIo(run.log, text::CloseText(run.nodeListFile), "Close NodeList.");
  text::ReleaseSizedBuffer(run.nodeListFile);
  if ((cfg.DeleteNodeList || cfg.DeleteNodeDiff) && run.log.warningFlag) {
    report::LogLine(run.log, report::kMarkWarning,
                    "Due to a warning(s) detected, old NodeList & NodeDiff will NOT be deleted.");
  }
  platform::Removals removals;
  if (cfg.DeleteNodeList && !run.log.warningFlag) {
    DeleteOldNodeList(run, removals);
  }
  report::CheckIo(run.log, text::CloseText(run.nodeDiffFile), "Close NodeDiff.");
  text::ReleaseSizedBuffer(run.nodeDiffFile);
  if (cfg.DeleteNodeDiff && !run.log.warningFlag) {
    DeleteNodeDiff(run, removals);
  }
  // An old list or NodeDiff that a power cut brings back is a leftover no later run takes.
  report::SyncRemovals(run.log, removals);
  report::ReportSuccess(run.log);
  if (!run.newListRejected) {
    run.nodeListUpdated = true;
  }
}

}  // namespace apply
