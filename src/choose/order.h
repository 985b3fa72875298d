// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The order in which a pass looks for the NodeDiff of the current list, from what lies in
// NodeDiffPath alone: the days tried, on each day the files tried, and the full lists imported
// when no NodeDiff applies. The pass acts on it (apply/pairing.h) and the status report predicts
// from it (waiting.h); neither orders the files itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace choose {

// A list's date: the year and the day number its header announces.
struct Day {
  std::uint16_t year = 0;
  std::uint16_t dayNumber = 0;

  bool operator==(const Day&) const = default;
};

// True when `a` is before `b`: by year, then by day number.
bool IsEarlier(const Day& a, const Day& b);

// The day number `days` (at most 364) after `dayNumber` in `year`, past the year's end in the
// next year; a year that is a multiple of four has 366 days.
unsigned DayNumberAfter(std::uint16_t year, std::uint16_t dayNumber, unsigned days);
// The day number seven days after `dayNumber` in `year`.
unsigned NextDayNumber(std::uint16_t year, std::uint16_t dayNumber);
// The date `days` (at most 364) after `from`, in the next year past the year's end.
Day DayAfter(const Day& from, unsigned days);

// 52 weeks, 364 days: with PairByHeader every later day of the same weekday within a year of
// the current list is tried.
inline constexpr unsigned kLookAheadWeeks = 52;

// The days for which a NodeDiff of the list of `current` is looked for, in the order tried:
// seven days on; with `pairByHeader` every seventh day up to 364 days on.
std::vector<Day> DaysTried(bool pairByHeader, const Day& current);

// A file of the section in NodeDiffPath as the order sees it.
struct DiffFile {
  std::string name;       // as the search found it
  bool archive = false;   // letter-named, and an archiver in use recognises it
  bool unpacked = false;  // an archive unpacked before, whose copies lie in NodeDiffPath
  bool arrived = true;    // arrived from outside; false for an unpacker's copy
};

struct OrderInput {
  std::string diffName;  // the section's NodeDiff base name
  bool pairByHeader = false;
  std::vector<DiffFile> files;  // the section's NodeDiff files, in the order of the search
};

enum class Step {
  kUnpack,       // the file goes to the unpacker, whose copies then lie in NodeDiffPath
  kUnpacked,     // an archive whose copies lie there already: the day's packed file
  kPlain,        // NAME.NNN, taken when its first line is the current list's
  kLetterNamed,  // a letter-named NodeDiff taken as it is, when its first line is the list's
  kMember,       // a letter-named copy an unpacker gave, taken when its first line is the list's
  kHeld,         // what an archive not unpacked holds: the day's NodeDiff, as far as is known
};

struct Candidate {
  Step step = Step::kPlain;
  std::string name;

  bool operator==(const Candidate&) const = default;
};

// What is tried on `day`, in order. First the day's letter-named files (their extension a
// letter and the day number's last two digits): without PairByHeader each goes to the
// unpacker, which says when no archiver recognises it; with it only the archives do, once
// while their copies lie there. Then the plain NodeDiff NAME.NNN, from the arrived files or the
// copies. Then, with PairByHeader, each letter-named file that is no archive, in the order of
// the search: those that arrived, then the unpacker's copies. Last, what each archive not yet
// unpacked holds: the same NodeDiffs, once it is unpacked.
std::vector<Candidate> CandidatesOn(const OrderInput& input, const Day& day);

// A full list that arrived in NodeDiffPath, with the date its header announces when that is its
// own day: NAME.NNN whose header gives the day number NNN.
struct ArrivedList {
  std::string name;
  std::optional<Day> ownDay;
};

// The date of a full list `name` whose first line `header` announces its own day, by the header
// rule of discovery (`withoutNetworkName`, PairByHeader); nothing for any other file.
std::optional<Day> OwnDay(std::string_view name, std::string_view header, bool withoutNetworkName);

// The arrived lists imported from when no NodeDiff applies to the list of `current`
// (ImportFullLists): those newer than it, newest first, in the order given among lists of one
// day. The first whose CRC is right is imported.
std::vector<std::string> ListsToImport(const std::vector<ArrivedList>& lists, const Day& current);

}  // namespace choose
