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

// Before the new list takes its name, the pending record says which file that is, what the
// turnover then erases, and that a compile is owed for it: a run that finishes this one's work
// then tells the list made from an older file of the same name (last year's, kept with
// DeleteNodeList off), and erases what this one could not.
void NoteNewList(state::Run& run, const state::TurnoverErasures& erasures) {
  const bool compiles = config::CompilerConfigured(run.config);
  if (run.pendingBlocked || (!run.pendingRecorded && !compiles && erasures.empty())) {
    return;
  }
  report::CheckIo(run.log, text::FlushText(run.newNodeListFile), "Close new NodeList.");
  state::MadeList made;
  report::CheckIo(run.log, ReadMadeList(run.newNodeListFile.name, made), "Read new NodeList.");
  state::NoteTurnover(run, made, erasures, compiles);
}

// The old list's files by name: the list, then the outside index of a trimmed one when it is
// there (usually absent, when the index was kept inside the list).
std::vector<std::string> OldListFiles(const state::Run& run) {
  std::vector<std::string> names{platform::NamePart(run.nodeListFile.name)};
  const std::string index = nodeindex::OutsideIndexName(run, run.currentExtension);
  if (run.trimmedList && platform::IsRegularFile(index)) {
    names.push_back(platform::NamePart(index));
  }
  return names;
}

// A letter-named NodeDiff that PairByHeader took as it arrived did not come from a packed
// file, and another letter-named file of its day is not its packed form; one an unpacker gave
// is a copy, whose packed file goes with it.
bool TakenAsItArrived(const state::Run& run) {
  const std::string name = platform::NamePart(run.nodeDiffFile.name);
  return text::IsLetterNamed(name) && state::IsPreexisting(run, name);
}

// The packed form of the NodeDiff: at most one, the first letter-named file found beside it
// (a letter-named copy an unpacker gave is the NodeDiff itself).
std::optional<std::string> PackedNodeDiff(const state::Run& run) {
  const std::string diff = platform::NamePart(run.nodeDiffFile.name);
  for (const platform::FoundFile& found :
       platform::FindFiles(PackedNodeDiffPattern(run.nodeDiffFile.name))) {
    if (text::IsLetterNamed(found.name) && !platform::EqualIgnoringCase(found.name, diff)) {
      return found.name;
    }
  }
  return std::nullopt;
}

// What the turnover erases once the new list has its name; nothing after a warning, and never
// a file the turnover makes.
state::TurnoverErasures ErasuresOfTurnover(const state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  state::TurnoverErasures erasures;
  if (run.log.warningFlag) {
    return erasures;
  }
  const std::string newList = platform::NamePart(run.newNodeListName);
  const auto add = [&](std::vector<std::string>& names, const std::string& directory,
                       const std::string& name) {
    if (!MadeByTurnover(run, newList, directory + name)) {
      names.push_back(name);
    }
  };
  if (cfg.DeleteNodeList) {
    for (const std::string& name : OldListFiles(run)) {
      add(erasures.oldList, cfg.NodeListPath, name);
    }
  }
  if (cfg.DeleteNodeDiff) {
    add(erasures.usedDiff, cfg.NodeDiffPath, platform::NamePart(run.nodeDiffFile.name));
    if (const std::optional<std::string> packed =
            TakenAsItArrived(run) ? std::nullopt : PackedNodeDiff(run)) {
      add(erasures.usedDiff, cfg.NodeDiffPath, *packed);
    }
  }
  return erasures;
}

// The old list's files: the list itself, whose erasure must succeed, then its outside index.
void DeleteOldListFiles(state::Run& run, const std::vector<std::string>& names,
                        platform::Removals& removals) {
  const std::string list = platform::NamePart(run.nodeListFile.name);
  for (const std::string& name : names) {
    const int erased = platform::EraseNoted(removals, run.config.NodeListPath + name);
    if (name == list) {
      report::CheckIo(run.log, erased, "Erase NodeList.");
    }
  }
  report::LogLine(run.log, report::kMarkProgress, "Old NodeList deleted.");
}

// The NodeDiff, then its packed form.
void DeleteNodeDiff(state::Run& run, const std::vector<std::string>& names,
                    platform::Removals& removals) {
  const std::string diff = platform::NamePart(run.nodeDiffFile.name);
  for (const std::string& name : names) {
    report::CheckIo(run.log, platform::EraseNoted(removals, run.config.NodeDiffPath + name),
                    name == diff ? "Erase NodeDiff." : "Erase packed NodeDiff.");
  }
  report::LogLine(run.log, report::kMarkProgress, "Compiled NodeDiff deleted.");
}

// Erases those of `names` in `directory` that are still there, noting them in `removals`; the
// new list and its index are never taken, whatever a record says. True when any went.
bool EraseLeftByTurnover(state::Run& run, const std::string& directory,
                         const std::vector<std::string>& names, std::string_view operation,
                         platform::Removals& removals) {
  bool erased = false;
  for (const std::string& name : names) {
    if (MadeByTurnover(run, run.pending.newList, directory + name)) {
      report::Warning(run.log, "Interrupted run's " + name + " is of the new NodeList " +
                                   run.pending.newList + ": not deleted.");
      continue;
    }
    const int result = platform::EraseNoted(removals, directory + name);
    if (result != platform::kIoFileNotFound) {
      report::CheckIo(run.log, result, operation);
      erased = true;
    }
  }
  return erased;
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
  DeleteOldListFiles(run, OldListFiles(run), removals);
}

bool MadeByTurnover(const state::Run& run, std::string_view newList, std::string_view path) {
  const std::string extension(text::ExtensionOf(newList));
  return platform::EqualIgnoringCase(path, run.config.NodeListPath + std::string(newList)) ||
         platform::EqualIgnoringCase(path, nodeindex::OutsideIndexName(run, extension));
}

void FinishTurnoverErasures(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  const state::TurnoverErasures& owed = run.pending.erasures;
  platform::Removals removals;
  const bool list =
      EraseLeftByTurnover(run, cfg.NodeListPath, owed.oldList, "Erase NodeList.", removals);
  const bool diff =
      EraseLeftByTurnover(run, cfg.NodeDiffPath, owed.usedDiff, "Erase NodeDiff.", removals);
  report::SyncRemovals(run.log, removals);
  if (list) {
    report::LogLine(run.log, report::kMarkProgress, "Old NodeList deleted.");
  }
  if (diff) {
    report::LogLine(run.log, report::kMarkProgress, "Compiled NodeDiff deleted.");
  }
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
  state::TurnoverErasures erasures;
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
    erasures = ErasuresOfTurnover(run);
    NoteNewList(run, erasures);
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
    DeleteOldListFiles(run, erasures.oldList, removals);
  }
  report::CheckIo(run.log, text::CloseText(run.nodeDiffFile), "Close NodeDiff.");
  text::ReleaseSizedBuffer(run.nodeDiffFile);
  if (cfg.DeleteNodeDiff && !run.log.warningFlag) {
    DeleteNodeDiff(run, erasures.usedDiff, removals);
  }
  // An old list or NodeDiff that a power cut brings back is owed by the record until here; the
  // record's next write, or its erasure, strikes them once their directories are on disk.
  report::SyncRemovals(run.log, removals);
  run.pending.erasures = {};
  report::ReportSuccess(run.log);
  if (!run.newListRejected) {
    run.nodeListUpdated = true;
  }
}

}  // namespace apply
