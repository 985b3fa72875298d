// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The NodeDiff application engine: A, C and D commands from the old list and the NodeDiff
// into the new list, with the CRC, the progress line and the ranges of a trimmed list.
#include <cstdint>
#include <string>
#include <string_view>

#include "state/ranges.h"

namespace state {
struct Run;
}

namespace nodelist {
struct ListEdits;
}

namespace apply {

// Applies the paired NodeDiff, then verifies and turns the files over (turnover.h).
void ApplyNodeDiff(state::Run& run);

// How a plain list's lines are taken: runs of whole lines that obey the line rules as spans
// (each line falling outside them by the line rules), or every line by the line rules. Both
// give the same list, counters and CRC; the line by line path is the reference for the tests.
enum class EnginePath { kSpans, kLineByLine };

// The commands alone, from the first line of the old list to the end of the NodeDiff: the new
// list is written, run.crcAccumulator and the new ranges are final. Answers the first line
// stored in the new list (its header), which the CRC verification reads. With `edits`, the
// lines copied, deleted and added are handed to it as they are taken, as they lie in the files.
std::string ApplyCommands(state::Run& run, EnginePath path = EnginePath::kSpans,
                          nodelist::ListEdits* edits = nullptr);

// One command line: a letter A, C or D first, then the count by the count rule.
enum class CommandCheck { kOk, kBadCommand, kBadParameter };
struct Command {
  char letter = 0;
  std::int32_t count = 0;
};
CommandCheck ParseCommand(std::string_view line, Command& command);

// Where a full-list line number lies among the old ranges. `range` is the entry (from 0) that
// holds the line or that follows the gap holding it; kNoRange past the last range.
inline constexpr int kNoRange = -1;
struct RangeLookup {
  bool inside = false;
  int range = kNoRange;
};
// `from` is the first entry to examine: the lookups of one application ask for ascending line
// numbers, and every entry before the last one answered ends before the next line asked for.
RangeLookup LocateLine(const state::RangeTables& tables, std::uint32_t line, int from = 0);
// As LocateLine, for a line added before full-list line `line`: a line added just before a
// range's first line is not kept.
RangeLookup LocateInsertion(const state::RangeTables& tables, std::uint32_t line, int from = 0);

// The progress percentage, rounded half away from zero; an empty old list counts as done.
long ProgressPercentage(std::int64_t bytesConsumed, std::int64_t oldListSize);

}  // namespace apply
