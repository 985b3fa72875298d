// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pending record: what a pass still owes for the NodeDiff it applies, kept in FlagPath from
// the moment the NodeDiff is taken until the pass has disposed of it and forwarded it, so that
// a run killed on the way is finished by the next one. It names the section, the NodeDiff, the
// new list and the old files its turnover erases, the unpacked copies to delete, the ticket
// pattern, the files to move and the forward entries not yet served, and, while one entry is
// being written, exactly what that write puts on disk. Its text is pendingformat.h's; here are
// its file and the run's keeping of it.
#include <string>
#include <string_view>

#include "state/pendingformat.h"

namespace state {

struct Run;

inline constexpr std::string_view kPendingRecordName = "dorvane.pnd";

// True when the pass owes nothing any more (a compile may still be owed).
bool PassOwesNothing(const PendingWork& work);
// True when nothing is owed any more.
bool NothingPending(const PendingWork& work);
// One line for the sysop: the NodeDiff, its section and what is still to be done for it.
std::string DescribePendingWork(const PendingWork& work);
// True when the write the record names is of an entry already served: a write to an outbound
// stays named after its entry until the destination's busy flag is gone, so that a run stopped
// in between leaves a record and the run that finishes it clears the flag.
bool WriteServed(const PendingWork& work);

// FlagPath + "dorvane.pnd".
std::string PendingRecordPath(std::string_view flagPath);

// The record in `flagPath` as a reader finds it.
struct PendingRecord {
  enum class State { kNone, kReadable, kUnreadable };
  State state = State::kNone;
  PendingWork work;     // when readable
  std::string problem;  // when unreadable: why
};
PendingRecord ReadPendingRecord(std::string_view flagPath);

// Writes the record through the durable commit; answers 0 or the DOS result code.
[[nodiscard]] int WritePendingRecord(std::string_view flagPath, const PendingWork& work);
// Erases the record and forces the directory to disk; a record that is not there is no error.
[[nodiscard]] int ErasePendingRecord(std::string_view flagPath);

// The run's record of run.pending, which holds the pass's work while it owes any and the compile
// owed for the lists made since the last compile that succeeded, carried from pass to pass.
// RecordPendingWork starts the pass's work, unless the pass owes nothing or the run keeps no
// record; a record that cannot be written is a warning and the pass goes on without one.
// StorePendingWork writes run.pending again once a step has changed it, or erases the record
// when nothing is owed any more, and answers the DOS result code; SavePendingWork does the same,
// ClearPendingWork ends the pass's work and keeps the compile owed, and NoteCompiled ends the
// compile owed. A failure of any of these three stops the run, since the record on disk must
// never claim less than is owed.
void RecordPendingWork(Run& run, PendingWork work);
[[nodiscard]] int StorePendingWork(Run& run);
void SavePendingWork(Run& run);
void ClearPendingWork(Run& run);
void NoteCompiled(Run& run);
// Just before the turnover gives the new list its name: the record says which file that is,
// what the turnover erases once it has, and, when a compiler is configured (`compiles`), that a
// compile is owed for it. A pass that kept no record writes one when any of these is owed.
void NoteTurnover(Run& run, const MadeList& made, const TurnoverErasures& erasures, bool compiles);
// Just before a full list that arrived takes its name in NodeListPath, with a compiler
// configured: the record says that a compile is owed for `list`.
void NoteImportedList(Run& run, const std::string& list);

}  // namespace state
