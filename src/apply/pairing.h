#pragma once
// NodeDiff pairing: the NodeDiff for the current NodeList, and the creation of the next list.
#include <cstdint>
#include <string>

namespace state {
struct Run;
}

namespace apply {

// The temporary name under which the new NodeList is written until it is complete; the
// searches for NodeLists and NodeDiffs pass over it.
std::string TemporaryNodeListName(const std::string& finalName);

// The day number seven days after `dayNumber` in `year`.
unsigned NextDayNumber(std::uint16_t year, std::uint16_t dayNumber);

// True when a NodeDiff applies: it is open after its first line, the current NodeList is open
// at its first line and the new NodeList is created.
bool PairNodeDiff(state::Run& run);

}  // namespace apply
