// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pending record: what a pass still owes for the NodeDiff it applies, kept in FlagPath from
// the moment the NodeDiff is taken until the pass has disposed of it and forwarded it, so that
// a run killed on the way is finished by the next one. It names the section, the NodeDiff, the
// unpacked copies to delete, the ticket pattern, the files to move and the forward entries not
// yet served, and, while one entry is being written, exactly what that write puts on disk. Its
// text is pendingformat.h's; here are its file and the run's keeping of it.
#include <string>
#include <string_view>

#include "state/pendingformat.h"

namespace state {

struct Run;

inline constexpr std::string_view kPendingRecordName = "dorvane.pnd";

// True when nothing is owed any more.
bool NothingPending(const PendingWork& work);
// One line for the sysop: the NodeDiff, its section and what is still to be done for it.
std::string DescribePendingWork(const PendingWork& work);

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

// The run's record of run.pending. RecordPendingWork starts it for a pass, unless nothing is
// owed or the run keeps no record; a record that cannot be written is a warning and the pass
// goes on without one. StorePendingWork writes run.pending again once a step has changed it,
// or erases the record when nothing is owed any more, and answers the DOS result code;
// SavePendingWork does the same and ClearPendingWork erases the record, and a failure of
// either stops the run, since the record on disk must never claim less than is owed.
void RecordPendingWork(Run& run, PendingWork work);
[[nodiscard]] int StorePendingWork(Run& run);
void SavePendingWork(Run& run);
void ClearPendingWork(Run& run);

}  // namespace state
