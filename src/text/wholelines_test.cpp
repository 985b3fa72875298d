// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/wholelines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace text {
namespace {

constexpr ScanMethod kMethods[] = {ScanMethod::kByLine, ScanMethod::kBy16, ScanMethod::kBy32,
                                   ScanMethod::kBy64};

// Lines of every kind that matter at the edges of the 64-byte blocks: short and empty ones, 255
// characters (the longest that may be copied whole) and 256, a CR without its LF, an LF alone,
// a Ctrl-Z among the characters, a CR as the last byte.
std::string RandomText(std::mt19937& random) {
  std::string text;
  const int lines = 1 + static_cast<int>(random() % 40);
  for (int i = 0; i < lines; ++i) {
    const unsigned kind = random() % 20;
    std::size_t length = random() % 90;
    if (kind == 0) {
      length = 255;
    } else if (kind == 1) {
      length = 256;
    } else if (kind == 2) {
      length = 254 + random() % 4;
    }
    std::string line(length, 'x');
    for (char& c : line) {
      c = static_cast<char>('a' + random() % 26);
    }
    if (kind == 3 && !line.empty()) {
      line[random() % line.size()] = '\n';
    }
    if (kind == 4 && !line.empty()) {
      line[random() % line.size()] = '\x1a';
    }
    text += line;
    text += kind == 5 ? "\r" : kind == 6 ? "\n" : "\r\n";
  }
  if (random() % 4 == 0) {
    text.pop_back();  // the last line's LF cut off: a CR as the last byte
  }
  return text;
}

// Every method takes the same lines as the plain line-by-line scan, from any start and with any
// limit on the lines, on random texts whose rule-breaking lines fall anywhere in the blocks.
TEST(WholeLines, EveryMethodTakesTheSameLinesAsTheScanByLine) {
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random);
    const std::size_t from = random() % 3 == 0 ? random() % (text.size() + 1) : 0;
    const std::int64_t maxLines = random() % 2 ? 1000 : 1 + random() % 20;
    const char* start = text.data() + from;
    const char* limit = text.data() + text.size();
    const WholeLines want = ScanWholeLinesBy(ScanMethod::kByLine, start, limit, maxLines);
    for (const ScanMethod method : kMethods) {
      if (!ScanMethodAvailable(method)) {
        continue;
      }
      const WholeLines got = ScanWholeLinesBy(method, start, limit, maxLines);
      ASSERT_EQ(got.lines, want.lines)
          << "method " << static_cast<int>(method) << " round " << round;
      ASSERT_EQ(got.end, want.end) << "method " << static_cast<int>(method) << " round " << round;
    }
    EXPECT_EQ(ScanWholeLines(start, limit, maxLines).end, want.end);
  }
}

// The rules themselves, on texts written out by hand: what the line by line scan takes.
TEST(WholeLines, TakesOnlyLinesThatEndInCrLfWithin255CharactersAndNoCtrlZ) {
  const std::string longest(255, 'a');
  struct Case {
    std::string text;
    std::int64_t lines;  // taken from the start, with no limit on their number
  };
  const Case cases[] = {
      {"a\r\nb\r\n", 2},
      {longest + "\r\n" + "b\r\n", 2},
      {longest + "a\r\nb\r\n", 0},  // 256 characters
      {"a\r\nb\rc\r\n", 1},         // a CR without its LF
      {"a\r\nb\nc\r\n", 2},         // an LF alone is a character of the line "b\nc"
      {"a\r\nb\x1a\r\n", 1},        // a Ctrl-Z ends the file inside the second line
      {"a\r\nb\r", 1},              // the LF lies beyond the limit
      {"a\r\nno end", 1},
  };
  for (const Case& c : cases) {
    for (const ScanMethod method : kMethods) {
      if (!ScanMethodAvailable(method)) {
        continue;
      }
      // Padded to several blocks, so that the block methods meet the same bytes in a block.
      const std::string text = std::string(64 * 3, 'p') + "\r\n" + c.text;
      const WholeLines got = ScanWholeLinesBy(method, text.data(), text.data() + text.size(), 1000);
      EXPECT_EQ(got.lines, c.lines + 1) << c.text << " method " << static_cast<int>(method);
    }
  }
}

}  // namespace
}  // namespace text
