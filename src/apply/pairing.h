// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// NodeDiff pairing: the NodeDiff for the current NodeList, and the creation of the next list.
#include <cstdint>
#include <string>
#include <string_view>

namespace state {
struct Run;
}

namespace apply {

// The suffix of the temporary name under which the new NodeList is written until it is
// complete (platform::CreateTemporary: NODELIST.052.4711.dorvane-new). The searches for
// NodeLists and NodeDiffs (NAME.???, NAME.?52, NAME.*) match the base name and the part after
// the last "." separately, so a name with more "." parts never matches.
inline constexpr std::string_view kTemporarySuffix = ".dorvane-new";

// The temporary name this run first gives the new NodeList of `finalName`.
std::string TemporaryNodeListName(const std::string& finalName);

// The day number `days` (at most 364) after `dayNumber` in `year`, past the year's end in the
// next year; a year that is a multiple of four has 366 days.
unsigned DayNumberAfter(std::uint16_t year, std::uint16_t dayNumber, unsigned days);
// The day number seven days after `dayNumber` in `year`.
unsigned NextDayNumber(std::uint16_t year, std::uint16_t dayNumber);

// True when a NodeDiff applies: it is open after its first line, the current NodeList is open
// at its first line and the new NodeList is created.
bool PairNodeDiff(state::Run& run);

// The steps of a pairing, which the pairing by header (lookahead.h) shares.
// True when the extension of `name` (after its first ".") is a letter and two digits, as a
// packed NodeDiff's is (NODEDIFF.A52); the plain NodeDiff's begins with a digit.
bool IsPackedExtension(const std::string& name);
// The extension of `name` as a DOS name has it: the characters after its first ".", at most
// three ("" without one).
std::string DosExtension(const std::string& name);
// True for a plain NodeDiff's or list's extension: three digits, the day number.
bool IsDayExtension(const std::string& extension);
// Opens the NodeDiff `name` (in NodeDiffPath) with its sized buffer and reads its time and its
// first line; false when it cannot be opened (no error: no such NodeDiff has arrived).
bool OpenNodeDiff(state::Run& run, const std::string& name, std::string& firstLine);
// Closes a NodeDiff whose first line is not the current list's, and gives back its buffer.
void CloseUnmatchedNodeDiff(state::Run& run);
// Takes the open NodeDiff `diffName` for nextExtension: reports it, reopens the current list at
// its first line and creates the new list. Answers true.
bool TakeNodeDiff(state::Run& run, const std::string& diffName);

}  // namespace apply
