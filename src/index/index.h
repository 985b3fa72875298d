// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The index of a trimmed NodeList: inside the list after its last kept line, or in the outside
// index file NAME.iNN beside it.
#include <optional>
#include <string>

#include "platform/files.h"
#include "report/report.h"

namespace state {
struct Run;
struct RangeTables;
}  // namespace state

namespace nodeindex {

inline constexpr const char* kIndexMarker =
    ";S From here begin indexes your trimmed Nodelist to end of this file";

// Reads up to the next CR; the byte after it is dropped. The end of the file ends a line
// too. At most 255 characters are kept. Answers a DOS I/O result code.
int ReadRawLine(platform::File& file, std::string& line);
// Reads the line before the current position and sets the position to its start; the last
// line of a file may lack its line end. Before the first line it answers a read error.
int ReadPreviousLine(platform::File& file, std::string& line);

// The outside index file of the section's NodeList with `extension`: NodeListPath + the list's
// name + ".i" + the last two characters of the extension (NODELIST.184 has NODELIST.i84).
std::string OutsideIndexName(const std::string& nodeListPath, const std::string& listName,
                             const std::string& extension);
std::string OutsideIndexName(const state::Run& run, const std::string& extension);

// Reads the index of the trimmed list `listName` into `tables` (old and new ranges alike): the
// outside index file `outsideName` when it opens, otherwise the index inside the list. None
// when it reads; otherwise the stop a run comes to for it: an index of more ranges than the
// tables hold, or whose first range does not start at line 1 (the header), damaged or missing,
// or a read that fails. The run and the status report both ask it.
std::optional<report::FatalText> ReadIndex(const std::string& listName,
                                           const std::string& outsideName,
                                           state::RangeTables& tables);
// Loads oldRanges and newRanges from the current list's index; ReadIndex's stop stops the run.
void LoadIndex(state::Run& run);
// Writes newRanges as the new list's index (inside or outside, by InsideIndex). The outside
// file is written under a temporary name, forced to disk and renamed; an inside index erases
// an outside file of the new list's name left from an older list.
void WriteIndex(state::Run& run);

}  // namespace nodeindex
