#pragma once
// Finding runs of whole lines that a copy may take byte for byte: lines that end in CR LF and
// hold at most 255 characters, so the line rules would give back exactly their bytes. Line
// ends are found sixteen bytes at a time where the CPU has SSE2, else one line at a time.
#include <cstdint>

namespace text {

struct WholeLines {
  const char* end = nullptr;  // just after the LF of the last line taken
  std::int64_t lines = 0;
};

// The lines from `start` on, at most `maxLines` of them, each wholly before `limit` (its LF
// included), stopping at the first line that breaks the rules or runs past `limit`.
WholeLines ScanWholeLines(const char* start, const char* limit, std::int64_t maxLines);
// The same one line at a time with memchr: the reference for the tests.
WholeLines ScanWholeLinesByLine(const char* start, const char* limit, std::int64_t maxLines);

}  // namespace text
