// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pending record's format: the work a pass owes for its NodeDiff as text and back, and what
// a text must hold to be taken for a record this program wrote. Nothing here touches a file.
//
// The record is text, one field a line: a key, a blank, the value. Bytes below 32, 127 and "%"
// in a value are written as "%" and two hexadecimal digits. The first line is kRecordSignature,
// the last "End"; a key may repeat where a field holds a list (Unpacked, Move, Forward). A record
// of version 2, which named no erasures of the turnover, is read as one that owes none; one of
// version 1 also names no file the turnover makes and owes no compile.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace state {

inline constexpr std::string_view kRecordSignature = "Dorvane pending work 3";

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

// The file the turnover is about to give the new list's name, told before the rename: its size
// and the CRC-16 of its bytes (apply/crc.h). A file of that name that is not of this size and CRC
// is another one: last year's list of the same day number, kept with DeleteNodeList off.
struct MadeList {
  std::int64_t size = 0;
  std::uint16_t crc = 0;

  friend bool operator==(const MadeList&, const MadeList&) = default;
};

// What the turnover erases once the new list has its name, decided before the rename: with
// DeleteNodeList the old list and its outside index, with DeleteNodeDiff the NodeDiff and its
// packed form; nothing after a warning. Names alone, as the disk spells them.
struct TurnoverErasures {
  std::vector<std::string> oldList;   // in NodeListPath
  std::vector<std::string> usedDiff;  // in NodeDiffPath

  bool empty() const { return oldList.empty() && usedDiff.empty(); }
  friend bool operator==(const TurnoverErasures&, const TurnoverErasures&) = default;
};

// What a run still owes: the work of a pass for its NodeDiff (no pass: section 0), and the
// NodeList compile that the lists made since the last compile that succeeded call for.
struct PendingWork {
  int processId = 0;  // the run that wrote the record, on `host` (empty: a host without a name)
  std::string host;
  int section = 0;
  std::string listName;  // the section's NodeList and NodeDiff base names
  std::string diffName;
  // The list the application makes, in NodeListPath; until it exists under this name the
  // NodeDiff was not applied and only the unpacked copies are owed.
  std::string newList;
  std::optional<MadeList> made;  // set just before the turnover renames the new list
  // A record of version 1 does not say which file its turnover makes: whatever lies under the
  // new list's name is taken for it, as the release that wrote the record took it.
  bool madeByName = false;
  std::string applied;        // the plain NodeDiff's name (NODEDIFF.052)
  std::string packed;         // the file it came as, when packed or letter-named (NODEDIFF.A52)
  TurnoverErasures erasures;  // told with `made`; owed once the new list has its name
  std::vector<std::string> unpacked;  // copies an unpacker made, in NodeDiffPath
  std::string tickets;                // the pattern their first FILE line matches; empty: none
  std::vector<std::string> moves;     // arrived files of NodeDiffPath to move
  std::vector<PendingEntry> forwards;
  std::optional<PendingWrite> writing;
  std::vector<std::string> compile;  // the lists made since the last compile that succeeded

  friend bool operator==(const PendingWork&, const PendingWork&) = default;
};

// Whether the record holds a pass's work, not only a compile.
bool HasPass(const PendingWork& work);
// The record's text.
std::string FormatPendingWork(const PendingWork& work);
// The work a record's text names; `problem` says why it cannot be read otherwise.
std::optional<PendingWork> ParsePendingWork(std::string_view text, std::string& problem);

}  // namespace state
