// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/compare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "nodelist/lines.h"
#include "nodelist/window.h"
#include "platform/iocodes.h"

namespace nodelist {
namespace {

// How far a part of one list is looked for in the other when the two differ at a part's first
// line: an inserted or a removed net is found within this many parts, or this many bytes.
constexpr std::size_t kLookAheadParts = 128;
constexpr std::int64_t kLookAheadBytes = 4 * 1024 * 1024;

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// A part of a list: from a line that may begin a zone, region, net or point list (or from the
// list's start) to the next such line. Only its first line can change where the entries of the
// part stand, apart from the Hub lines of a point list.
struct Part {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::int64_t line = 1;        // the number of its first line
  std::int64_t endLine = 1;     // the number of the line after it
  std::size_t firstLength = 0;  // of its first line as read (at most 255 characters)
  std::int64_t rest = 0;        // where its second line begins; -1 when not yet known
};

// One of the two lists.
struct Side {
  ListWindow window;
  std::deque<Part> parts;  // found, not yet compared
  // The part whose end is being looked for, and where the search goes on.
  Part open{0, 0, 1, 1, 0, -1};
  std::int64_t scanFrom = 0;
  std::int64_t scanLine = 1;
  bool allFound = false;  // every part of the list is in `parts` or done
  bool readFailed = false;
  ComparedSide compared;  // its context is the one before parts.front()
};

std::int64_t OffsetOf(const ListWindow& window, const char* at) {
  return window.start + (at - window.data);
}

void EndOpenPart(Side& side, std::int64_t end, std::int64_t endLine) {
  side.open.end = end;
  side.open.endLine = endLine;
  side.parts.push_back(side.open);
}

// Finds the next part of the list; false when every part has been found, or with `code` set
// when the list cannot be read.
bool FindPart(Side& side, int& code) {
  if (side.allFound) {
    return false;
  }
  ListWindow& window = side.window;
  for (;;) {
    const std::int64_t linesEnd = WholeLinesEnd(window);
    if (side.scanFrom < linesEnd) {
      LineCursor cursor{At(window, side.scanFrom), At(window, linesEnd), side.scanLine, false};
      Line line;
      const bool found = NextMarkedLine(cursor, line);
      side.scanFrom = OffsetOf(window, cursor.next);
      side.scanLine = cursor.number;
      if (found) {
        EndOpenPart(side, OffsetOf(window, line.text.data()), line.number);
        side.open = Part{side.open.end, side.open.end,    line.number,
                         line.number,   line.text.size(), side.scanFrom};
        return true;
      }
      if (cursor.ctrlZ) {
        EndOpenPart(side, OffsetOf(window, cursor.end), side.scanLine);
        side.allFound = true;
        return true;
      }
    }
    if (window.atEnd) {
      EndOpenPart(side, window.filled, side.scanLine);
      side.allFound = true;
      return true;
    }
    const std::int64_t keep = side.parts.empty() ? side.open.begin : side.parts.front().begin;
    code = ReadMore(window, keep);
    if (code != platform::kIoOk) {
      side.readFailed = true;
      return false;
    }
  }
}

// True when parts.front() exists, finding it first when it has not been found.
bool HaveFront(Side& side, int& code) {
  return !side.parts.empty() || FindPart(side, code);
}

std::string_view Bytes(const Side& side, std::int64_t from, std::int64_t to) {
  return {At(side.window, from), static_cast<std::size_t>(to - from)};
}

bool SameFirstLine(const Side& a, const Part& pa, const Side& b, const Part& pb) {
  return pa.firstLength == pb.firstLength &&
         std::memcmp(At(a.window, pa.begin), At(b.window, pb.begin), pa.firstLength) == 0;
}

// The number of bytes the two texts begin with in common, 16 at a time where the CPU has SSE2
// (every x86-64), else 8.
std::size_t CommonPrefix(const char* a, const char* b, std::size_t size) {
  std::size_t i = 0;
#if defined(__x86_64__)
  for (; i + 16 <= size; i += 16) {
    const auto differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))))) ^
                        0xFFFFu;
    if (differ != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(differ));
    }
  }
#endif
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      return i + static_cast<std::size_t>(__builtin_ctzll(x ^ y) / 8);
    }
  }
  while (i < size && a[i] == b[i]) {
    ++i;
  }
  return i;
}

// The number of bytes the two texts end with in common.
std::size_t CommonSuffix(const char* aEnd, const char* bEnd, std::size_t size) {
  std::size_t i = 0;
#if defined(__x86_64__)
  for (; i + 16 <= size; i += 16) {
    const auto differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(aEnd - i - 16)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bEnd - i - 16))))) ^
                        0xFFFFu;
    if (differ != 0) {
      return i + static_cast<std::size_t>(__builtin_clz(differ) - 16);
    }
  }
#endif
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, aEnd - i - 8, 8);
    std::memcpy(&y, bEnd - i - 8, 8);
    if (x != y) {
      return i + static_cast<std::size_t>(__builtin_clzll(x ^ y) / 8);
    }
  }
  while (i < size &&
         aEnd[-1 - static_cast<std::ptrdiff_t>(i)] == bEnd[-1 - static_cast<std::ptrdiff_t>(i)]) {
    ++i;
  }
  return i;
}

// Whether a line begins at `at` of the text [from, to): at its start, after an LF, or after a
// CR that no LF follows.
bool LineStartsAt(const char* from, const char* to, const char* at) {
  if (at == from) {
    return true;
  }
  return at[-1] == kLineFeed || (at[-1] == kCarriageReturn && (at == to || *at != kLineFeed));
}

bool BeginsWith(std::string_view line, char first, char second) {
  return line.size() >= 2 && (line[0] | 0x20) == first && (line[1] | 0x20) == second;
}

// A Point line takes the node before it as its boss.
bool IsPointLine(std::string_view line) {
  return BeginsWith(line, 'p', 'o');
}

bool IsCommentOrBlank(std::string_view line) {
  return line.empty() || line.front() == ';' ||
         line.find_first_not_of(' ') == std::string_view::npos;
}

// Takes a line of `side`'s list in `part`: with `compared`, as a line compared, else only for
// where the entries after it stand. The number of a line is counted only when one is needed:
// for the first line that is no entry.
void TakeLine(Side& side, const Part& part, const Line& line, bool compared) {
  if (!compared) {
    FollowLine(side.compared, line.text);
    return;
  }
  if (CompareLine(side.compared, line)) {
    const char* const partStart = At(side.window, part.begin);
    LineCursor counter =
        CursorOn({partStart, static_cast<std::size_t>(line.text.data() - partStart)}, part.line);
    Line passed;
    while (NextMarkedLine(counter, passed)) {
    }
    side.compared.reader.bad.first = counter.number;
  }
}

// The lines [from, to) of `side`'s list in `part`, taken by TakeLine.
void ReadLines(Side& side, const Part& part, std::int64_t from, std::int64_t to, bool compared) {
  LineCursor cursor = CursorOn(Bytes(side, from, to));
  Line line;
  while (NextLine(cursor, line)) {
    TakeLine(side, part, Line{line.text, 0}, compared);
  }
}

// The offset after the first line of `part` (its start when the part is empty).
std::int64_t AfterFirstLine(const Side& side, const Part& part) {
  if (part.rest >= 0) {
    return part.rest;
  }
  LineCursor cursor = CursorOn(Bytes(side, part.begin, part.end));
  Line line;
  if (!NextLine(cursor, line)) {
    return part.begin;
  }
  return OffsetOf(side.window, cursor.next);
}

// Where the entries of a part stand after it when its text is the same in both lists: its
// first line says, and in a point list every Hub line may end the points.
void Follow(Side& side, const Part& part) {
  if (part.rest < 0) {
    ReadLines(side, part, part.begin, AfterFirstLine(side, part), false);
  } else {
    (void)PlaceLine(side.compared.reader.context,
                    ParseLine({At(side.window, part.begin), part.firstLength}));
  }
  if (side.compared.reader.context.points) {
    ReadLines(side, part, AfterFirstLine(side, part), part.end, false);
  }
}

// The lines after the first of two parts in the same context that differ: the middle that
// remains once the lines they begin and end with in common are set aside.
struct Middle {
  std::int64_t oldFrom = 0;
  std::int64_t oldTo = 0;
  std::int64_t newFrom = 0;
  std::int64_t newTo = 0;
};

Middle MiddleOf(const Side& old, std::int64_t oldRest, std::int64_t oldEnd, const Side& now,
                std::int64_t newRest, std::int64_t newEnd) {
  const char* const a = At(old.window, oldRest);
  const char* const b = At(now.window, newRest);
  const auto aSize = static_cast<std::size_t>(oldEnd - oldRest);
  const auto bSize = static_cast<std::size_t>(newEnd - newRest);
  // The middle begins at a line that begins in both: after a line end the two have in common.
  const auto beginsInBoth = [&](std::size_t at) {
    if (at == 0 || a[at - 1] == kLineFeed) {
      return true;
    }
    return a[at - 1] == kCarriageReturn && (at == aSize || a[at] != kLineFeed) &&
           (at == bSize || b[at] != kLineFeed);
  };
  std::size_t prefix = CommonPrefix(a, b, std::min(aSize, bSize));
  while (!beginsInBoth(prefix)) {
    --prefix;
  }
  // And it ends where a line begins in both, the rest being the same.
  std::size_t suffix = CommonSuffix(a + aSize, b + bSize, std::min(aSize, bSize) - prefix);
  while (suffix > 0 && !(LineStartsAt(a, a + aSize, a + aSize - suffix) &&
                         LineStartsAt(b, b + bSize, b + bSize - suffix))) {
    --suffix;
  }
  Middle middle{
      oldRest + static_cast<std::int64_t>(prefix), oldEnd - static_cast<std::int64_t>(suffix),
      newRest + static_cast<std::int64_t>(prefix), newEnd - static_cast<std::int64_t>(suffix)};
  // Point lines right after the middle take a node of the middle as their boss: they are
  // compared too.
  LineCursor cursor = CursorOn({a + aSize - suffix, suffix});
  Line line;
  std::int64_t taken = 0;
  bool points = false;
  while (NextLine(cursor, line) && (IsPointLine(line.text) || IsCommentOrBlank(line.text))) {
    points = points || IsPointLine(line.text);
    if (IsPointLine(line.text)) {
      taken = cursor.next - (a + aSize - suffix);
    }
  }
  if (points) {
    middle.oldTo += taken;
    middle.newTo += taken;
  }
  return middle;
}

// The lines of [from, to) of a list.
std::vector<std::string_view> LinesOf(const Side& side, std::int64_t from, std::int64_t to) {
  std::vector<std::string_view> lines;
  LineCursor cursor = CursorOn(Bytes(side, from, to));
  Line line;
  while (NextLine(cursor, line)) {
    lines.push_back(line.text);
  }
  return lines;
}

bool HoldsPointLine(const std::vector<std::string_view>& lines) {
  return std::any_of(lines.begin(), lines.end(), IsPointLine);
}

void TakeLines(Side& side, const Part& part, const std::vector<std::string_view>& lines,
               std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    TakeLine(side, part, Line{lines[i], 0}, true);
  }
}

// How far two middles are searched for the next line they have in common, in lines of both.
constexpr std::size_t kResyncDistance = 32;

// The lines of two middles compared line by line: a line the same in both, once the lines
// before it are paired, is the same entry in the same place; the others are compared.
void CompareMiddles(Side& old, const Part& a, const std::vector<std::string_view>& before,
                    Side& now, const Part& b, const std::vector<std::string_view>& after) {
  const auto same = [&](std::size_t i, std::size_t j) {
    return i < before.size() && j < after.size() && before[i] == after[j];
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < before.size() || j < after.size()) {
    if (same(i, j)) {
      ++i;
      ++j;
      continue;
    }
    if (i == before.size() || j == after.size()) {
      break;
    }
    bool found = false;
    const std::size_t farthest =
        std::min(kResyncDistance, before.size() - i + after.size() - j - 2);
    for (std::size_t distance = 1; distance <= farthest && !found; ++distance) {
      for (std::size_t x = 0; x <= distance && !found; ++x) {
        if (same(i + x, j + distance - x)) {
          TakeLines(old, a, before, i, i + x);
          TakeLines(now, b, after, j, j + distance - x);
          i += x;
          j += distance - x;
          found = true;
        }
      }
    }
    if (!found) {
      break;
    }
  }
  TakeLines(old, a, before, i, before.size());
  TakeLines(now, b, after, j, after.size());
}

void CompareWhole(Side& side, const Part& part) {
  ReadLines(side, part, part.begin, part.end, true);
}

// Two parts taken as the same part of the list in both issues.
void ComparePair(Side& old, const Part& a, Side& now, const Part& b) {
  const bool sameContext = SamePlaces(old.compared.reader.context, now.compared.reader.context);
  if (sameContext && a.end - a.begin == b.end - b.begin &&
      Bytes(old, a.begin, a.end) == Bytes(now, b.begin, b.end)) {
    Follow(old, a);
    now.compared.reader.context = old.compared.reader.context;
    return;
  }
  const std::int64_t oldRest = AfterFirstLine(old, a);
  const std::int64_t newRest = AfterFirstLine(now, b);
  if (sameContext && Bytes(old, a.begin, oldRest) == Bytes(now, b.begin, newRest)) {
    ReadLines(old, a, a.begin, oldRest, false);
    now.compared.reader.context = old.compared.reader.context;
  } else {
    ReadLines(old, a, a.begin, oldRest, true);
    ReadLines(now, b, b.begin, newRest, true);
  }
  if (!SamePlaces(old.compared.reader.context, now.compared.reader.context) ||
      old.compared.reader.context.points) {
    ReadLines(old, a, oldRest, a.end, true);
    ReadLines(now, b, newRest, b.end, true);
    return;
  }
  const Middle middle = MiddleOf(old, oldRest, a.end, now, newRest, b.end);
  const std::vector<std::string_view> before = LinesOf(old, middle.oldFrom, middle.oldTo);
  const std::vector<std::string_view> after = LinesOf(now, middle.newFrom, middle.newTo);
  if (HoldsPointLine(before) || HoldsPointLine(after)) {
    // Their boss is the node before them, which may stand before the middle.
    ReadLines(old, a, oldRest, middle.oldFrom, false);
    ReadLines(now, b, newRest, middle.newFrom, false);
    TakeLines(old, a, before, 0, before.size());
    TakeLines(now, b, after, 0, after.size());
    return;
  }
  CompareMiddles(old, a, before, now, b, after);
}

// When the new list goes on as the old one's front part does, byte for byte up to a line that
// begins a part (or the list's end), that part is the same in both and the new list need not be
// searched for its end. True when it was: the new list's open part is then the next one.
bool SameOpenPart(const Side& old, Side& now, int& code) {
  const Part& part = old.parts.front();
  const std::int64_t end = now.open.begin + (part.end - part.begin);
  ListWindow& window = now.window;
  while (!window.atEnd && WholeLinesEnd(window) <= end) {
    code = ReadMore(window, now.open.begin);
    if (code != platform::kIoOk) {
      now.readFailed = true;
      return false;
    }
  }
  if (window.filled < end || Bytes(old, part.begin, part.end) != Bytes(now, now.open.begin, end)) {
    return false;
  }
  const std::int64_t endLine = now.open.line + (part.endLine - part.line);
  if (end == window.filled) {
    now.allFound = true;
    return true;
  }
  if (!LineStartsAt(At(window, now.open.begin), At(window, window.filled), At(window, end))) {
    return false;
  }
  LineCursor cursor{At(window, end), At(window, WholeLinesEnd(window)), endLine, false};
  Line line;
  if (!NextLine(cursor, line)) {
    // A Ctrl-Z: the list ends there.
    now.allFound = cursor.ctrlZ;
    return cursor.ctrlZ;
  }
  if (!IsMarked(line.text)) {
    return false;
  }
  now.open = Part{end, end, endLine, endLine, line.text.size(), OffsetOf(window, cursor.next)};
  now.scanFrom = OffsetOf(window, cursor.next);
  now.scanLine = cursor.number;
  return true;
}

// The part of `side` at `index`, found first when it has not been; null past the list's end
// or the look ahead, or when the list cannot be read (with `code` set).
const Part* PartAhead(Side& side, std::size_t index, int& code) {
  while (index >= side.parts.size()) {
    if (!FindPart(side, code)) {
      return nullptr;
    }
  }
  const Part& part = side.parts[index];
  return part.begin - side.parts.front().begin > kLookAheadBytes ? nullptr : &part;
}

// How the front parts of the two lists, whose first lines differ, go together: the nearest
// part of one list that begins with the other's first line tells how many parts were inserted
// into the new list before it, or removed from the old one.
struct Step {
  std::size_t inserted = 0;
  std::size_t removed = 0;
};

Step StepAhead(Side& old, Side& now, int& code) {
  for (std::size_t i = 1; i <= kLookAheadParts; ++i) {
    const Part* inNew = PartAhead(now, i, code);
    const bool inserted = inNew != nullptr && SameFirstLine(now, *inNew, old, old.parts.front());
    const Part* inOld = code == platform::kIoOk ? PartAhead(old, i, code) : nullptr;
    const bool removed = inOld != nullptr && SameFirstLine(old, *inOld, now, now.parts.front());
    if (code != platform::kIoOk) {
      return {};
    }
    if (inserted != removed) {
      return inserted ? Step{i, 0} : Step{0, i};
    }
    if (inserted || (inNew == nullptr && inOld == nullptr)) {
      return {};  // swapped, or not found: the two parts are taken together
    }
  }
  return {};
}

// A first line that begins with the same keyword and number in both lists is that of the same
// part, whatever else of it changed.
bool SamePartName(const Side& old, const Part& a, const Side& now, const Part& b) {
  const std::string_view first(At(old.window, a.begin), a.firstLength);
  const std::string_view second(At(now.window, b.begin), b.firstLength);
  const std::size_t comma = first.find(',');
  const std::size_t end = comma == std::string_view::npos ? comma : first.find(',', comma + 1);
  return end != std::string_view::npos && second.size() > end &&
         second.substr(0, end + 1) == first.substr(0, end + 1);
}

int CompareParts(Side& old, Side& now) {
  int code = platform::kIoOk;
  // The parts before the first zone, region, net or point list: the headers.
  if (!HaveFront(old, code) || !HaveFront(now, code)) {
    return code;
  }
  ComparePair(old, old.parts.front(), now, now.parts.front());
  old.parts.pop_front();
  now.parts.pop_front();
  for (;;) {
    const bool haveOld = HaveFront(old, code);
    if (code != platform::kIoOk) {
      return code;
    }
    if (haveOld && now.parts.empty() && !now.allFound &&
        SamePlaces(old.compared.reader.context, now.compared.reader.context) &&
        SameFirstLine(old, old.parts.front(), now, now.open)) {
      if (SameOpenPart(old, now, code)) {
        Follow(old, old.parts.front());
        now.compared.reader.context = old.compared.reader.context;
        old.parts.pop_front();
        continue;
      }
      if (code != platform::kIoOk) {
        return code;
      }
    }
    const bool haveNew = HaveFront(now, code);
    if (code != platform::kIoOk) {
      return code;
    }
    if (!haveOld && !haveNew) {
      return platform::kIoOk;
    }
    if (!haveOld || !haveNew) {
      Side& rest = haveOld ? old : now;
      CompareWhole(rest, rest.parts.front());
      rest.parts.pop_front();
      continue;
    }
    Step step;
    if (!SameFirstLine(old, old.parts.front(), now, now.parts.front()) &&
        !SamePartName(old, old.parts.front(), now, now.parts.front())) {
      step = StepAhead(old, now, code);
      if (code != platform::kIoOk) {
        return code;
      }
    }
    if (step.inserted > 0) {
      for (std::size_t inserted = step.inserted; inserted > 0; --inserted) {
        CompareWhole(now, now.parts.front());
        now.parts.pop_front();
      }
    } else if (step.removed > 0) {
      for (std::size_t removed = step.removed; removed > 0; --removed) {
        CompareWhole(old, old.parts.front());
        old.parts.pop_front();
      }
    } else {
      ComparePair(old, old.parts.front(), now, now.parts.front());
      old.parts.pop_front();
      now.parts.pop_front();
    }
  }
}

}  // namespace

ListComparison CompareListTexts(std::string_view before, std::string_view after) {
  Side old;
  Side now;
  WindowOnText(old.window, before);
  WindowOnText(now.window, after);
  (void)CompareParts(old, now);  // a text in memory is read to its end
  return CompareSides(old.compared, now.compared);
}

int CompareListFiles(std::string_view beforeName, std::string_view afterName,
                     ListComparison& comparison, std::string_view* failed) {
  Side old;
  Side now;
  std::string_view from = beforeName;
  int code = OpenWindow(old.window, beforeName);
  if (code == platform::kIoOk) {
    from = afterName;
    code = OpenWindow(now.window, afterName);
  }
  if (code == platform::kIoOk) {
    code = CompareParts(old, now);
    from = old.readFailed ? beforeName : afterName;
  }
  if (code != platform::kIoOk) {
    if (failed != nullptr) {
      *failed = from;
    }
    return code;
  }
  comparison = CompareSides(old.compared, now.compared);
  return platform::kIoOk;
}

}  // namespace nodelist
