// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pending record: what a pass still owes for the NodeDiff it applies, kept in FlagPath from
// the moment the NodeDiff is taken until the pass has disposed of it and forwarded it, so that
// a run killed on the way is finished by the next one. It names the section, the NodeDiff, the
// unpacked copies to delete, the ticket pattern, the files to move and the forward entries not
// yet served, and, while one entry is being written, exactly what that write puts on disk.
//
// The record is text, one field a line: a key, a blank, the value. Bytes below 32, 127 and "%"
// in a value are written as "%" and two hexadecimal digits. The first line is kRecordSignature,
// the last "End"; a key may repeat where a field holds a list (Unpacked, Move, Forward).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace state {

struct Run;

inline constexpr std::string_view kPendingRecordName = "dorvane.pnd";
inline constexpr std::string_view kRecordSignature = "Dorvane pending work 1";

// A forward entry of the configuration (numbered from 1) and its address as configured.
struct PendingEntry {
  int number = 0;
  std::string address;

  friend bool operator==(const PendingEntry&, const PendingEntry&) = default;
};

// What one forward entry's write is about to make durable, named before it is written: the
// stored message's number and path, or the flow file with the line it gets and the packet it
// gets a message in, each with its length before the write (-1: it did not exist), and the
// MSGID of the message. Empty fields are not part of the write.
struct PendingWrite {
  int entry = 0;
  std::int64_t messageNumber = 0;
  std::string message;
  std::string flowFile;
  std::string flowLine;
  std::int64_t flowStart = -1;
  std::string packet;
  std::int64_t packetStart = -1;
  std::string msgId;  // "2:280/5 0D2D1E32"; empty when the message carries no control lines

  friend bool operator==(const PendingWrite&, const PendingWrite&) = default;
};

struct PendingWork {
  int processId = 0;  // the run that wrote the record, on `host` (empty: a host without a name)
  std::string host;
  int section = 0;
  std::string listName;  // the section's NodeList and NodeDiff base names
  std::string diffName;
  // The list the application makes, in NodeListPath; until it exists under this name the
  // NodeDiff was not applied and only the unpacked copies are owed.
  std::string newList;
  std::string applied;  // the plain NodeDiff's name (NODEDIFF.052)
  std::string packed;   // the file it came as, when packed or letter-named (NODEDIFF.A52)
  std::vector<std::string> unpacked;  // copies an unpacker made, in NodeDiffPath
  std::string tickets;                // the pattern their first FILE line matches; empty: none
  std::vector<std::string> moves;     // arrived files of NodeDiffPath to move
  std::vector<PendingEntry> forwards;
  std::optional<PendingWrite> writing;

  friend bool operator==(const PendingWork&, const PendingWork&) = default;
};

// True when nothing is owed any more.
bool NothingPending(const PendingWork& work);
// The record's text.
std::string FormatPendingWork(const PendingWork& work);
// The work a record's text names; `problem` says why it cannot be read otherwise.
std::optional<PendingWork> ParsePendingWork(std::string_view text, std::string& problem);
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
