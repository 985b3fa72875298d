// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Finding runs of whole lines that a copy may take byte for byte: lines that end in CR LF and
// hold at most 255 characters, so the line rules would give back exactly their bytes. Line
// ends are found 64 bytes at a time on x86-64, else one line at a time.
#include <cstdint>

namespace text {

struct WholeLines {
  const char* end = nullptr;  // just after the LF of the last line taken
  std::int64_t lines = 0;
};

// The lines from `start` on, at most `maxLines` of them, each wholly before `limit` (its LF
// included), stopping at the first line that breaks the rules (a Ctrl-Z among its characters
// breaks them too) or runs past `limit`. Uses the fastest method of this CPU.
WholeLines ScanWholeLines(const char* start, const char* limit, std::int64_t maxLines);

// The ways of scanning, each with the same result: one line at a time with memchr, 64 bytes at
// a time in SSE2, AVX2 or AVX-512 registers (x86-64 only; the last two with the popcnt
// instruction).
enum class ScanMethod { kByLine, kBy16, kBy32, kBy64 };
bool ScanMethodAvailable(ScanMethod method);
// The scan by `method`, which must be available: for the tests.
WholeLines ScanWholeLinesBy(ScanMethod method, const char* start, const char* limit,
                            std::int64_t maxLines);

}  // namespace text
