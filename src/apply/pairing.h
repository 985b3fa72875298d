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

// The day number seven days after `dayNumber` in `year`.
unsigned NextDayNumber(std::uint16_t year, std::uint16_t dayNumber);

// True when a NodeDiff applies: it is open after its first line, the current NodeList is open
// at its first line and the new NodeList is created.
bool PairNodeDiff(state::Run& run);

}  // namespace apply
