// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/interrupted.h"

#include <string>
#include <string_view>
#include <vector>

#include "apply/turnover.h"
#include "config/record.h"
#include "disposal/move.h"
#include "disposal/tickets.h"
#include "disposal/unpacked.h"
#include "forward/forward.h"
#include "forward/outbound.h"
#include "platform/commit.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/noreplace.h"
#include "platform/paths.h"
#include "report/report.h"
#include "state/names.h"
#include "state/pending.h"
#include "state/run.h"
#include "text/filename.h"
#include "text/words.h"

namespace driver {
namespace {

// A step is settled: what it owed leaves the record.
template <typename Field>
void Settle(state::Run& run, Field& owed) {
  if (!owed.empty()) {
    owed.clear();
    state::SavePendingWork(run);
  }
}

// The run's values that the disposal and the forward read, as the record gives them.
void TakeOverPass(state::Run& run, const state::PendingWork& work) {
  run.currentSection = static_cast<std::uint8_t>(work.section);
  run.sectionListName = work.listName;
  run.sectionDiffName = work.diffName;
  run.nextExtension = text::ExtensionOf(work.applied);
  run.packedExtension = text::ExtensionOf(work.packed);
}

// A record that cannot be read is kept for the sysop under another name, so that this run can
// keep its own; when that name is taken or cannot be given, it stays where it is and this run
// keeps no record.
void SetAsideUnreadableRecord(state::Run& run, const std::string& problem) {
  const std::string path = state::PendingRecordPath(run.config.FlagPath);
  const std::string aside = path + ".bad";
  const std::string said = "Interrupted run's record " + path + " cannot be read (" + problem + ")";
  if (platform::RenameNoReplace(path, aside) == platform::kIoOk) {
    (void)platform::SyncDirectory(run.config.FlagPath);
    report::Warning(run.log, said + "; kept as " + aside + " for the sysop.");
    return;
  }
  run.pendingBlocked = true;
  report::Warning(run.log, said + "; left for the sysop, and this run keeps no record.");
}

bool OfThisHost(const state::PendingWork& work) {
  return work.host == platform::HostName();
}

// Without the busy flag nothing keeps another copy from working now: a record of a process of
// this host that still runs is that copy's.
bool WriterStillRuns(const state::Run& run, const state::PendingWork& work) {
  return !run.config.UseBusyFlag && OfThisHost(work) && work.processId != platform::ProcessId() &&
         platform::ProcessExists(work.processId);
}

// The temporary files the killed run left where it wrote its record and its messages; only a
// process of this host that no longer runs is known to have left them.
void EraseTemporaryLeftovers(const state::Run& run, const state::PendingWork& work) {
  if (!OfThisHost(work) ||
      (work.processId != platform::ProcessId() && platform::ProcessExists(work.processId))) {
    return;
  }
  const config::ConfigRecord& cfg = run.config;
  platform::EraseTemporaryLeftovers(cfg.FlagPath, work.processId);
  platform::EraseTemporaryLeftovers(cfg.NetmailPath, work.processId);
  if (work.writing) {
    // A point's or another zone's files lie in a directory the write made for them.
    for (const std::string& file : {work.writing->flowFile, work.writing->packet}) {
      const std::string directory = platform::DirectoryPart(file);
      if (!file.empty() && forward::IsOutboundSubdirectory(directory, cfg.NetmailPath)) {
        platform::EraseTemporaryLeftovers(directory, work.processId);
      }
    }
  }
}

void Announce(state::Run& run) {
  const std::string text =
      "Finishing the work of an interrupted run: " + state::DescribePendingWork(run.pending);
  platform::ConsoleLine(text);
  report::LogLine(run.log, report::kMarkProgress, text);
}

// A move that left files where they arrived holds the rest of the run: the record keeps that
// move and the forward, which attaches the moved file, until a run can make them, and a later
// pass's record would take their place. True when the move is done.
bool SettleMove(state::Run& run, const std::vector<std::string>& kept) {
  if (kept.empty()) {
    Settle(run, run.pending.moves);
    return true;
  }
  run.pending.moves = kept;
  state::SavePendingWork(run);
  run.disposalHeld = true;
  std::string names;
  for (const std::string& name : kept) {
    names += (names.empty() ? "" : ", ") + name;
  }
  report::Warning(run.log, std::string(run.pending.forwards.empty()
                                           ? "Further NodeDiffs wait"
                                           : "The forward and further NodeDiffs wait") +
                               " until " + names + " can be moved.");
  return false;
}

// The move as the configuration allows it now; files that are gone are said.
bool FinishMove(state::Run& run) {
  if (run.pending.moves.empty() || !config::MovesUsedNodeDiffs(run.config)) {
    Settle(run, run.pending.moves);
    return true;
  }
  const disposal::MoveOutcome outcome = disposal::MoveNamedNodeDiffs(run, run.pending.moves);
  for (const std::string& name : outcome.missing) {
    report::Warning(run.log, "Interrupted run's " + name + " is gone: not moved.");
  }
  return SettleMove(run, outcome.kept);
}

// Whether the list the record names is the file its turnover made. The turnover names that file
// by its size and CRC before it renames it; a file of the list's name that is not that one is
// another (last year's list of the same day number, kept with DeleteNodeList off). A record of
// the first release names no file: the list under its name is taken for the one made, as that
// release took it, and named from here on, so that the record this run writes keeps it so.
bool TurnoverDone(state::Run& run) {
  const std::string path = run.config.NodeListPath + run.pending.newList;
  std::optional<state::MadeList>& made = run.pending.made;
  state::MadeList found;
  if (run.pending.madeByName) {
    run.pending.madeByName = false;
    if (!platform::IsRegularFile(path)) {
      return false;
    }
    if (apply::ReadMadeList(path, found) == platform::kIoOk) {
      made = found;
    }
    return true;
  }
  return made && apply::ReadMadeList(path, found) == platform::kIoOk && found == *made;
}

// The record's NodeDiff was taken but its new list never made: the NodeDiff is still to be
// applied, by a pass of this run, and only its unpacked copies are owed, which a later pass
// would otherwise take for files that arrived. No compile is owed for the list not made.
void FinishUnappliedPass(state::Run& run) {
  std::erase(run.pending.compile, run.pending.newList);
  run.pending.erasures = {};
  run.pending.tickets.clear();
  run.pending.moves.clear();
  run.pending.forwards.clear();
  run.pending.writing.reset();
  if (!run.pending.unpacked.empty()) {
    Announce(run);
    report::LogLine(run.log, report::kMarkProgress,
                    run.pending.newList + " was never made: only the unpacked copies go.");
    disposal::DeleteNamedCopies(run, run.pending.unpacked);
  }
  state::ClearPendingWork(run);
}

}  // namespace

void RecordPassWork(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  state::PendingWork work;
  work.processId = platform::ProcessId();
  work.host = platform::HostName();
  work.section = run.currentSection;
  work.listName = run.sectionListName;
  work.diffName = run.sectionDiffName;
  work.newList = run.sectionListName + "." + run.nextExtension;
  work.applied = run.sectionDiffName + "." + run.nextExtension;
  if (!run.packedExtension.empty()) {
    work.packed = run.sectionDiffName + "." + run.packedExtension;
  }
  work.unpacked = disposal::UnpackedCopies(run);
  if (cfg.DeleteTicFiles) {
    work.tickets = text::UpperCase(state::WeekPattern(run));
  }
  work.moves = disposal::FilesToMove(run);
  work.forwards = forward::EntriesToServe(run);
  state::RecordPendingWork(run, std::move(work));
}

bool DisposeAndForward(state::Run& run) {
  disposal::DeleteUnpackedNodeDiffs(run);
  Settle(run, run.pending.unpacked);
  disposal::DeleteTickets(run);
  Settle(run, run.pending.tickets);
  if (!SettleMove(run, disposal::MoveNodeDiff(run))) {
    return false;
  }
  forward::ForwardNodeDiff(run);
  state::ClearPendingWork(run);
  return true;
}

void FinishInterruptedRun(state::Run& run) {
  state::PendingRecord record = state::ReadPendingRecord(run.config.FlagPath);
  if (record.state == state::PendingRecord::State::kNone) {
    return;
  }
  if (record.state == state::PendingRecord::State::kUnreadable) {
    SetAsideUnreadableRecord(run, record.problem);
    return;
  }
  if (WriterStillRuns(run, record.work)) {
    run.pendingBlocked = true;
    report::Warning(run.log, "Pending work of process " + std::to_string(record.work.processId) +
                                 ", which still runs, is left to it.");
    return;
  }
  EraseTemporaryLeftovers(run, record.work);
  run.pending = std::move(record.work);
  run.pendingRecorded = true;
  // From here on the record is this run's: killed in turn, it leaves temporary files of its own.
  run.pending.processId = platform::ProcessId();
  run.pending.host = platform::HostName();
  if (!state::HasPass(run.pending)) {
    Announce(run);  // a compile alone, which the end of the run makes
    return;
  }
  TakeOverPass(run, run.pending);
  if (!TurnoverDone(run)) {
    FinishUnappliedPass(run);
    return;
  }
  Announce(run);
  if (!run.pending.erasures.empty()) {
    // The old list and the used NodeDiff, which no later pass would take for anything to erase.
    apply::FinishTurnoverErasures(run);
    run.pending.erasures = {};
    state::SavePendingWork(run);
  }
  if (!run.pending.unpacked.empty()) {
    disposal::DeleteNamedCopies(run, run.pending.unpacked);
    Settle(run, run.pending.unpacked);
  }
  if (!run.pending.tickets.empty()) {
    // The record's pattern is the applied NodeDiff's: its plain and its packed forms.
    disposal::DeleteTicketsFor(run, run.pending.applied);
    Settle(run, run.pending.tickets);
  }
  if (!FinishMove(run)) {
    return;
  }
  forward::FinishForward(run);
  state::ClearPendingWork(run);
}

}  // namespace driver
