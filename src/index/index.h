#pragma once
// The index of a trimmed NodeList: inside the list after its last kept line, or in the outside
// index file NAME.iNN beside it.
#include <string>

#include "platform/files.h"

namespace driver {
struct Run;
}

namespace nodeindex {

inline constexpr const char* kIndexMarker =
    ";S From here begin indexes your trimmed Nodelist to end of this file";

// Reads up to the next CR; the byte after it is dropped. Answers a DOS I/O result code.
int ReadRawLine(platform::File& file, std::string& line);
// Reads the line before the current position and sets the position to its start.
int ReadPreviousLine(platform::File& file, std::string& line);

// Loads oldRanges and newRanges from the current list's index.
void LoadIndex(driver::Run& run);
// Writes newRanges as the new list's index (inside or outside, by InsideIndex).
void WriteIndex(driver::Run& run);

}  // namespace nodeindex
