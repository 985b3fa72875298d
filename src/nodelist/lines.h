// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The lines of a NodeList as the entry reader takes them: a line ends at CR, LF or CR LF, a
// Ctrl-Z ends the list, and at most 255 characters of a line are kept. Lines come one by one,
// or only those that may begin a zone, region, net or point list, the rest passed over 64 bytes
// at a time and only counted.
#include <cstdint>
#include <string_view>
#include <vector>

namespace nodelist {

// A stretch of whole lines of a list: `next` is the start of a line, `end` just after a line
// end (or the end of the list). `number` is the number of the line at `next`, counted from 1.
struct LineCursor {
  const char* next = nullptr;
  const char* end = nullptr;
  std::int64_t number = 1;
  bool ctrlZ = false;  // a Ctrl-Z was met: the list ends there
};

struct Line {
  std::string_view text;  // at most 255 characters, without the line end
  std::int64_t number = 0;
};

// A cursor on `text`, whose first line has the number `number`.
LineCursor CursorOn(std::string_view text, std::int64_t number = 1);

// The next line; false at the end of the stretch or at a Ctrl-Z.
bool NextLine(LineCursor& cursor, Line& line);

// True for a line that may begin with Zone, Region, Host or Boss, in any case, by its first
// three characters (fewer when it is shorter): Z, R or B, or "Hos".
bool IsMarked(std::string_view start);

// The Host lines a search for marked lines stops at when `only` is set: those that begin
// "Host," (in any case), digits and a comma, with a number among `nets`, and those that do not
// begin so. The others are passed over as lines that begin nothing.
struct HostFilter {
  bool only = false;
  std::vector<std::uint16_t> nets;
};

// True for a line (its first twelve characters, or fewer when it is shorter) that is marked and
// passes `hosts`.
bool StopsAt(std::string_view start, const HostFilter& hosts);

// The next line that StopsAt; the lines before it are passed over and counted. False at the
// end of the stretch or at a Ctrl-Z.
bool NextMarkedLine(LineCursor& cursor, Line& line, const HostFilter& hosts = {});

// The ways of passing over lines, each with the same result: one line at a time, or 64 bytes
// at a time in AVX2 or AVX-512 registers (x86-64 only; the last needs AVX-512 BW and BITALG).
enum class SkipMethod { kByLine, kBy32, kBy64 };
bool SkipMethodAvailable(SkipMethod method);
// NextMarkedLine by `method`, which must be available: for the tests and the benchmark.
bool NextMarkedLineBy(SkipMethod method, LineCursor& cursor, Line& line,
                      const HostFilter& hosts = {});

}  // namespace nodelist
