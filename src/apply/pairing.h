// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// NodeDiff pairing: the NodeDiff for the current NodeList, looked for in the pairing order
// (choose/order.h), and the creation of the next list.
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

// The line that names the NodeDiff taken in the log (after it, its name); the status report
// reads the last run by it. "·" is CP437 character 250, nine of them.
inline constexpr std::string_view kCurrentNodeDiff =
    "Current NodeDiff \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA ";

// The temporary name this run first gives the new NodeList of `finalName`.
std::string TemporaryNodeListName(const std::string& finalName);

// True when a NodeDiff applies: it is open after its first line, the current NodeList is open
// at its first line and the new NodeList is created. The days and the files of each day are
// tried in the pairing order: the day's packed NodeDiffs are unpacked, and the first NodeDiff
// whose first line equals the current list's is taken. A letter-named NodeDiff taken as it is
// (PairByHeader) gives packedExtension its extension, as an unpacked archive does; when none
// applies, nextExtension is the day seven days on.
bool PairNodeDiff(state::Run& run);

}  // namespace apply
