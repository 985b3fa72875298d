// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace nodelist {
namespace {

using Lines = std::vector<std::pair<std::int64_t, std::string>>;

Lines EveryLine(std::string_view text) {
  LineCursor cursor = CursorOn(text);
  Lines lines;
  Line line;
  while (NextLine(cursor, line)) {
    lines.emplace_back(line.number, std::string(line.text));
  }
  return lines;
}

// The marked lines, and last the number the cursor ends at.
Lines MarkedLines(SkipMethod method, std::string_view text, const HostFilter& hosts) {
  LineCursor cursor = CursorOn(text);
  Lines lines;
  Line line;
  while (NextMarkedLineBy(method, cursor, line, hosts)) {
    lines.emplace_back(line.number, std::string(line.text));
  }
  lines.emplace_back(cursor.number, "(end)");
  return lines;
}

TEST(NodeListLines, EndAtCrLfOrCrLfAloneAndStopAtCtrlZ) {
  const std::string longLine(300, 'x');
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {{1, "a"}, {2, "b"}}},
      {"a\nb\n", {{1, "a"}, {2, "b"}}},  // LF alone, as lists copied on Linux have it
      {"a\rb\r", {{1, "a"}, {2, "b"}}},
      {"a\r\r\nb", {{1, "a"}, {2, ""}, {3, "b"}}},  // a CR alone, then CR LF, then no end
      {"a\n\nb\r\n", {{1, "a"}, {2, ""}, {3, "b"}}},
      {"a\r\nb\x1a"
       "c\r\n",
       {{1, "a"}, {2, "b"}}},  // the line a Ctrl-Z interrupts ends there
      {"a\r\n\x1a\r\nb\r\n", {{1, "a"}}},
      {longLine + "\r\nb\r\n", {{1, std::string(255, 'x')}, {2, "b"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EveryLine(c.text), c.lines) << c.text;
  }
}

TEST(NodeListLines, MarkedLinesMayBeginAZoneRegionNetOrPointList) {
  const std::pair<std::string_view, bool> cases[] = {
      {"Zone,2", true},   {"region,24", true}, {"HOST,240", true}, {"Boss,2:240/1", true},
      {"Hub,1", false},   {"Hold,5", false},   {"Ho", false},      {",1,Node", false},
      {";S Host", false}, {"Pvt,3", false},    {"", false},
  };
  for (const auto& [start, marked] : cases) {
    EXPECT_EQ(IsMarked(start), marked) << start;
  }
}

// With a filter, a Host line stops the search only when it is of a net asked for, or when its
// beginning is not "Host,", a number and a comma (the reader of the line then says what it is).
TEST(NodeListLines, AHostFilterPassesOverTheHostLinesOfOtherNets) {
  const HostFilter hosts{true, {280, 2448}};
  const std::pair<std::string_view, bool> cases[] = {
      {"Host,280,Net", true},    {"HOST,2448,Net", true},  {"Host,281,Net", false},
      {"Host,28,Net", false},    {"Host,2800,Net", false}, {"Host,280", true},
      {"Host,28x,Net", true},    {"Host,,Net", true},      {"Host,123456,N", true},
      {"Hostile,280,Net", true}, {"Zone,281,Z", true},     {"Hub,280,H", false},
  };
  for (const auto& [start, stops] : cases) {
    EXPECT_EQ(StopsAt(start, hosts), stops) << start;
  }
  EXPECT_TRUE(StopsAt("Host,281,Net", HostFilter{}));
}

// Lines that matter at the edges of the 64-byte blocks: marked ones (and look-alikes that are
// not) at every offset, empty and long lines, each kind of line end, a CR or an LF as the last
// byte, now and then a Ctrl-Z.
std::string RandomList(std::mt19937& random) {
  static const char* const kStarts[] = {"Zone,", "Region,", "Host,", "Boss,", "hOsT,", "Hub,",
                                        "Hold,", "Ho",      ",",     ";S ",   "Pvt,",  "Down,",
                                        "Z",     "B",       "Hos",   ""};
  std::string text;
  const int lines = 1 + static_cast<int>(random() % 60);
  for (int i = 0; i < lines; ++i) {
    std::string line = kStarts[random() % std::size(kStarts)];
    const std::size_t length = random() % 8 == 0 ? 200 + random() % 120 : random() % 70;
    while (line.size() < length) {
      line += static_cast<char>('a' + random() % 26);
    }
    if (random() % 200 == 0 && !line.empty()) {
      line[random() % line.size()] = '\x1a';
    }
    const unsigned end = random() % 10;
    text += line + (end == 0 ? "\r" : end == 1 ? "\n" : "\r\n");
  }
  if (random() % 3 == 0) {
    text.pop_back();
  }
  return text;
}

// Every way of passing over lines finds the marked lines that the line by line reader finds,
// with the same numbers, and leaves the cursor where it does; with a filter of Host lines too.
TEST(NodeListLines, EveryMethodFindsTheMarkedLinesOfTheLineByLineReader) {
  std::mt19937 random(24);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = RandomList(random);
    HostFilter hosts;
    hosts.only = random() % 2 == 0;
    for (std::uint16_t net = 1; net <= 3; ++net) {
      if (random() % 2 == 0) {
        hosts.nets.push_back(net);
      }
    }
    Lines want;
    const Lines every = EveryLine(text);
    for (const auto& [number, line] : every) {
      if (StopsAt(line, hosts)) {
        want.emplace_back(number, line);
      }
    }
    want.emplace_back(static_cast<std::int64_t>(every.size()) + 1, "(end)");
    for (const SkipMethod method : {SkipMethod::kByLine, SkipMethod::kBy32, SkipMethod::kBy64}) {
      if (!SkipMethodAvailable(method)) {
        continue;
      }
      ASSERT_EQ(MarkedLines(method, text, hosts), want)
          << "method " << static_cast<int>(method) << " round " << round;
    }
  }
}

// Passing over lines counts them: the line after a marked one has the number the line by line
// reader gives it, whichever way the cursor went.
TEST(NodeListLines, LinesPassedOverAreCounted) {
  std::string text;
  for (int i = 1; i <= 500; ++i) {
    text += (i % 97 == 0 ? "Host," : ",") + std::to_string(i) + ",Some_BBS,Somewhere\r\n";
  }
  text += "\nlast";
  LineCursor cursor = CursorOn(text);
  Line line;
  std::vector<std::int64_t> numbers;
  while (NextMarkedLine(cursor, line)) {
    numbers.push_back(line.number);
    ASSERT_TRUE(NextLine(cursor, line));
    EXPECT_EQ(line.number, numbers.back() + 1);
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{97, 194, 291, 388, 485}));
  EXPECT_EQ(cursor.number, 503);  // 500 lines, an empty one and "last"
}

}  // namespace
}  // namespace nodelist
