// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/pending.h"

#include <algorithm>
#include <vector>

#include "platform/commit.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/iocodes.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/run.h"

namespace state {
namespace {

// A record names at most 100 forward entries and a few files: far less than this. A longer
// file is no record of this program.
constexpr std::size_t kLongestRecord = 1 << 20;

std::string Joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) {
      joined += separator;
    }
    joined += name;
  }
  return joined;
}

}  // namespace

bool PassOwesNothing(const PendingWork& work) {
  return work.erasures.empty() && work.unpacked.empty() && work.tickets.empty() &&
         work.moves.empty() && work.forwards.empty() && !work.writing;
}

bool NothingPending(const PendingWork& work) {
  return PassOwesNothing(work) && work.compile.empty();
}

bool WriteServed(const PendingWork& work) {
  return work.writing &&
         std::none_of(work.forwards.begin(), work.forwards.end(), [&](const PendingEntry& entry) {
           return entry.number == work.writing->entry;
         });
}

std::string DescribePendingWork(const PendingWork& work) {
  std::vector<std::string> duties;
  if (!work.erasures.oldList.empty()) {
    duties.push_back("delete old list " + Joined(work.erasures.oldList, ", "));
  }
  if (!work.erasures.usedDiff.empty()) {
    duties.push_back("delete used " + Joined(work.erasures.usedDiff, ", "));
  }
  if (!work.unpacked.empty()) {
    duties.push_back("delete unpacked " + Joined(work.unpacked, ", "));
  }
  if (!work.tickets.empty()) {
    duties.push_back("erase tickets of " + work.tickets);
  }
  if (!work.moves.empty()) {
    duties.push_back("move " + Joined(work.moves, ", "));
  }
  std::vector<std::string> addresses;
  for (const PendingEntry& entry : work.forwards) {
    addresses.push_back(entry.address);
  }
  if (!addresses.empty()) {
    duties.push_back("forward to " + Joined(addresses, ", "));
  }
  if (WriteServed(work)) {
    duties.push_back("clear the busy flag of entry " + std::to_string(work.writing->entry) +
                     "'s write");
  }
  const std::string compile =
      work.compile.empty() ? std::string() : "compile NodeLists for " + Joined(work.compile, ", ");
  if (!HasPass(work)) {
    return compile;
  }
  if (!compile.empty()) {
    duties.push_back(compile);
  }
  const std::string& nodeDiff = work.packed.empty() ? work.applied : work.packed;
  return nodeDiff + " of section " + std::to_string(work.section) + " (" + work.listName +
         "): " + (duties.empty() ? std::string("nothing left") : Joined(duties, "; "));
}

std::string PendingRecordPath(std::string_view flagPath) {
  return std::string(flagPath) + std::string(kPendingRecordName);
}

PendingRecord ReadPendingRecord(std::string_view flagPath) {
  PendingRecord record;
  platform::File file;
  const int opened = platform::OpenRead(file, PendingRecordPath(flagPath));
  if (opened == platform::kIoFileNotFound || opened == platform::kIoPathNotFound) {
    return record;
  }
  record.state = PendingRecord::State::kUnreadable;
  if (opened != platform::kIoOk) {
    record.problem = report::IoMessage(opened);
    return record;
  }
  std::string text;
  const int read = platform::ReadWhole(file, text, kLongestRecord);
  (void)platform::Close(file);
  if (read != platform::kIoOk) {
    record.problem = report::IoMessage(read);
    return record;
  }
  if (text.size() > kLongestRecord) {
    record.problem = "it is too long";
    return record;
  }
  std::optional<PendingWork> work = ParsePendingWork(text, record.problem);
  if (work) {
    record.state = PendingRecord::State::kReadable;
    record.work = std::move(*work);
  }
  return record;
}

// The text goes to a temporary file first and is then committed under the record's name, so a
// failure to create that file leaves an earlier record as it was.
int WritePendingRecord(std::string_view flagPath, const PendingWork& work) {
  platform::File file;
  std::string temporary;
  if (const int created = platform::CreateTemporaryFile(file, flagPath, temporary);
      created != platform::kIoOk) {
    return created;
  }
  return platform::CommitFile(file, temporary, PendingRecordPath(flagPath), FormatPendingWork(work))
      .code;
}

int ErasePendingRecord(std::string_view flagPath) {
  const int erased = platform::Erase(PendingRecordPath(flagPath));
  // A record already gone does not return early: the directory is still forced to disk, so a
  // repeated call can complete an erase whose sync had failed.
  if (erased != platform::kIoOk && erased != platform::kIoFileNotFound) {
    return erased;
  }
  return platform::SyncDirectory(flagPath);
}

namespace {

// What the record on disk holds: the pass's work while it owes any, and the compile owed.
PendingWork OnDisk(const PendingWork& work) {
  if (!PassOwesNothing(work)) {
    return work;
  }
  PendingWork compile;
  compile.processId = work.processId;
  compile.host = work.host;
  compile.compile = work.compile;
  return compile;
}

// How a first record that FlagPath does not take is said.
enum class Unrecorded {
  kWarning,  // before the application, for the pass's own duties
  kLogged,   // at a turnover or an import, for its duties alone: the new list is good
};

// Writes the record; a record that cannot be written is said, and the run goes on without. Only
// the pass's own duties (unpacked copies, tickets, a move, a forward) make it a warning. Those
// of a turnover or an import alone (a compile owed, the old files to erase) are duties no record
// was kept of before, so FlagPath, which serves only the busy flag and the freeze otherwise,
// must not make a good list keep its old files or warn each run: the log says it.
void WriteFirstRecord(Run& run, Unrecorded unrecorded) {
  const int written = WritePendingRecord(run.config.FlagPath, OnDisk(run.pending));
  if (written != platform::kIoOk) {
    const std::string text = "Pending work not recorded: " + report::IoMessage(written);
    if (unrecorded == Unrecorded::kWarning) {
      report::Warning(run.log, text);
    } else {
      report::LogLine(run.log, report::kMarkWarning, text);
    }
    for (const std::string& line : report::FailedFileLines(written)) {
      report::LogLine(run.log, report::kMarkContinuation, line);
    }
    return;
  }
  run.pendingRecorded = true;
}

}  // namespace

void RecordPendingWork(Run& run, PendingWork work) {
  work.compile = std::move(run.pending.compile);
  run.pending = std::move(work);
  // A record already there owes a compile alone, which this pass's work does not change.
  if (run.pendingBlocked || PassOwesNothing(run.pending)) {
    return;
  }
  WriteFirstRecord(run, Unrecorded::kWarning);
}

int StorePendingWork(Run& run) {
  if (!run.pendingRecorded) {
    return platform::kIoOk;
  }
  if (!NothingPending(run.pending)) {
    return WritePendingRecord(run.config.FlagPath, OnDisk(run.pending));
  }
  const int erased = ErasePendingRecord(run.config.FlagPath);
  run.pendingRecorded = erased != platform::kIoOk;
  return erased;
}

// For callers that cannot go on after a failure; StorePendingWork leaves that decision to its
// caller.
void SavePendingWork(Run& run) {
  report::CheckIo(run.log, StorePendingWork(run), "Write pending record.");
}

void ClearPendingWork(Run& run) {
  PendingWork left;
  left.processId = run.pending.processId;
  left.host = run.pending.host;
  left.compile = std::move(run.pending.compile);
  run.pending = std::move(left);
  if (!run.pendingRecorded) {
    return;
  }
  if (!run.pending.compile.empty()) {
    SavePendingWork(run);
    return;
  }
  report::CheckIo(run.log, ErasePendingRecord(run.config.FlagPath), "Erase pending record.");
  run.pendingRecorded = false;
}

namespace {

// The compile owed for `list`, named once however often it is made.
void OweCompile(PendingWork& work, const std::string& list) {
  if (std::find(work.compile.begin(), work.compile.end(), list) == work.compile.end()) {
    work.compile.push_back(list);
  }
}

}  // namespace

void NoteTurnover(Run& run, const MadeList& made, const TurnoverErasures& erasures, bool compiles) {
  if (run.pendingBlocked) {
    return;
  }
  run.pending.made = made;
  run.pending.erasures = erasures;
  if (compiles) {
    OweCompile(run.pending, run.pending.newList);
  }
  if (run.pendingRecorded) {
    SavePendingWork(run);
  } else if (compiles || !erasures.empty()) {
    WriteFirstRecord(run, Unrecorded::kLogged);
  }
}

void NoteImportedList(Run& run, const std::string& list) {
  if (run.pendingBlocked) {
    return;
  }
  // No pass may have named the run's process yet.
  run.pending.processId = platform::ProcessId();
  run.pending.host = platform::HostName();
  OweCompile(run.pending, list);
  if (run.pendingRecorded) {
    SavePendingWork(run);
  } else {
    WriteFirstRecord(run, Unrecorded::kLogged);
  }
}

void NoteCompiled(Run& run) {
  run.pending.compile.clear();
  SavePendingWork(run);
}

}  // namespace state
