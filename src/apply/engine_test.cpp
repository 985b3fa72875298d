// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "apply/crc.h"
#include "apply/engine_test_support.h"
#include "nodelist/changes_test_support.h"
#include "nodelist/compare.h"
#include "nodelist/edits.h"
#include "platform/iocodes.h"
#include "platform/signals.h"
#include "support/stop.h"
#include "text/buffers.h"

namespace apply {
namespace {

TEST(ParseCommand, CountSyntax) {
  struct Case {
    const char* line;
    CommandCheck check;
    char letter;
    std::int32_t count;
  };
  const Case cases[] = {
      {"", CommandCheck::kBadCommand, 0, 0},
      {"a1", CommandCheck::kBadCommand, 0, 0},
      {"c1", CommandCheck::kBadCommand, 0, 0},
      {" C1", CommandCheck::kBadCommand, 0, 0},
      {"X1", CommandCheck::kBadCommand, 0, 0},
      {"A", CommandCheck::kBadParameter, 0, 0},
      {"C2 ", CommandCheck::kBadParameter, 0, 0},
      {"C2x", CommandCheck::kBadParameter, 0, 0},
      {"C ", CommandCheck::kBadParameter, 0, 0},
      {"C+", CommandCheck::kBadParameter, 0, 0},
      {"D99999999999", CommandCheck::kBadParameter, 0, 0},
      {"C  2", CommandCheck::kOk, 'C', 2},
      {"C+2", CommandCheck::kOk, 'C', 2},
      {"A12", CommandCheck::kOk, 'A', 12},
      {"C0", CommandCheck::kOk, 'C', 0},
      {"C-3", CommandCheck::kOk, 'C', -3},
      {"D2147483647", CommandCheck::kOk, 'D', 2147483647},
  };
  for (const Case& c : cases) {
    Command command;
    ASSERT_EQ(ParseCommand(c.line, command), c.check) << '"' << c.line << '"';
    if (c.check == CommandCheck::kOk) {
      EXPECT_EQ(command.letter, c.letter) << c.line;
      EXPECT_EQ(command.count, c.count) << c.line;
    }
  }
}

state::RangeTables Ranges(const std::vector<state::IndexRange>& ranges) {
  state::RangeTables tables;
  for (const auto& range : ranges) {
    tables.oldRanges[tables.rangeCount] = range;
    tables.newRanges[tables.rangeCount] = range;
    ++tables.rangeCount;
  }
  return tables;
}

TEST(RangeLookup, LineAndInsertion) {
  const state::RangeTables tables = Ranges({{1, 3}, {10, 2}, {20, 0}, {30, 1}});
  struct Case {
    std::uint32_t line;
    bool inside;
    int range;
    bool insertionKept;
  };
  const Case cases[] = {
      {1, true, 0, false},  {2, true, 0, true},           {3, true, 0, true},
      {4, false, 1, false}, {9, false, 1, false},         {10, true, 1, false},
      {11, true, 1, true},  {12, false, 2, false},        {20, false, 3, false},
      {30, true, 3, false}, {31, false, kNoRange, false}, {40, false, kNoRange, false},
  };
  for (const Case& c : cases) {
    const RangeLookup line = LocateLine(tables, c.line);
    EXPECT_EQ(line.inside, c.inside) << c.line;
    EXPECT_EQ(line.range, c.range) << c.line;
    const RangeLookup insertion = LocateInsertion(tables, c.line);
    EXPECT_EQ(insertion.inside, c.insertionKept) << c.line;
    EXPECT_EQ(insertion.range, c.range) << c.line;
    // Starting at the entry an earlier, lower line was answered with changes nothing.
    for (const Case& earlier : cases) {
      if (earlier.line > c.line) {
        break;
      }
      const int from = LocateLine(tables, earlier.line).range;
      if (from == kNoRange) {
        continue;
      }
      EXPECT_EQ(LocateLine(tables, c.line, from).range, c.range) << earlier.line << c.line;
      EXPECT_EQ(LocateLine(tables, c.line, from).inside, c.inside) << earlier.line << c.line;
    }
  }
  EXPECT_EQ(LocateLine(Ranges({}), 1).range, kNoRange);
}

TEST(ProgressPercentage, RoundsHalvesAway) {
  EXPECT_EQ(ProgressPercentage(0, 1000), 0);
  EXPECT_EQ(ProgressPercentage(5, 1000), 1);  // 0.5
  EXPECT_EQ(ProgressPercentage(4, 1000), 0);
  EXPECT_EQ(ProgressPercentage(1000, 1000), 100);
  EXPECT_EQ(ProgressPercentage(1500, 1000), 150);
  EXPECT_EQ(ProgressPercentage(0, 0), 100);
}

class Engine : public ApplyScratch {};

TEST_F(Engine, EveryCommandFormOnAPlainList) {
  const std::string header =
      ";A Test NodeList for Friday, February 14, 2024 -- Day number 045 : 00000";
  Pair(Lines({header, "L1", "L2", "L3", "L4", "L5"}),
       Lines({header, "C1", "D1", "A2", "X1", "X2", "C  2", "C+1", "C0", "D-3", "A0", "D1"}));
  EXPECT_EQ(ApplyCommands(run_), header);
  EXPECT_EQ(Written(), Lines({header, "X1", "X2", "L2", "L3", "L4"}));
  EXPECT_EQ(run_.crcAccumulator, CrcAddBytesBitwise(0, Lines({"X1", "X2", "L2", "L3", "L4"})));
  EXPECT_EQ(console_,
            "New NodeList processing started.\n"
            "   NodeDiff read:     1  NodeList stored:     0  Percentage:   0% complete.\n"
            "   NodeDiff read:    12  NodeList stored:     6  Percentage: 100% complete.\n");
  EXPECT_EQ(Log(), "- 12:34:56  New NodeList processing started.\r\n");
}

TEST_F(Engine, FirstLineStoredIsOutOfTheCrcWhetherAddedOrCopied) {
  Pair(Lines({"H", "L1"}), Lines({"H", "D1", "A2", "NEW HEADER", "X", "C1"}));
  EXPECT_EQ(ApplyCommands(run_), "NEW HEADER");
  EXPECT_EQ(Written(), Lines({"NEW HEADER", "X", "L1"}));
  EXPECT_EQ(run_.crcAccumulator, CrcAddBytesBitwise(0, "X\r\nL1\r\n"));
}

TEST_F(Engine, CrcIsTheCrcOfTheWrittenBytesAcrossBufferBoundaries) {
  // Lines of every length up to 255 and past it, many times the buffer, with both the small
  // default buffer of the test files and a full-size one.
  std::vector<std::string> old = {"H"};
  for (int i = 0; i < 3000; ++i) {
    old.push_back(std::string(static_cast<std::size_t>(i % 300), 'a' + i % 26));
  }
  for (const bool sized : {false, true}) {
    SCOPED_TRACE(sized);
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
    }
    Pair(Lines(old),
         Lines({"H", "D1", "A1", "NEW", "C1000", "A2", "x", std::string(300, 'y'), "D7", "C5000"}));
    if (sized) {
      (void)text::CloseText(run_.newNodeListFile);
      text::AssignSizedBuffer(run_.log, run_.newNodeListFile, run_.newNodeListFile.name, "");
      ASSERT_EQ(text::CreateText(run_.newNodeListFile), platform::kIoOk);
      ASSERT_EQ(run_.newNodeListFile.bufferSize, text::kFullBufferSize);
    }
    ApplyCommands(run_);
    const std::string written = Written();
    ASSERT_GT(written.size(), 10 * text::kFullBufferSize);
    EXPECT_EQ(written.substr(0, 5), "NEW\r\n");
    EXPECT_EQ(run_.crcAccumulator, CrcAddBytesBitwise(0, written.substr(5)));
  }
}

TEST_F(Engine, NoCrcWhenCheckingIsOff) {
  run_.config.CheckCrc = false;
  Pair(Lines({"H", "L1"}), Lines({"H", "C2"}));
  EXPECT_EQ(ApplyCommands(run_), "H");
  EXPECT_EQ(run_.crcAccumulator, 0);
}

TEST_F(Engine, ReadingPastTheEndsGivesEmptyLines) {
  // The old list ends after L1, the NodeDiff inside its A command.
  Pair(Lines({"H", "L1"}), Lines({"H", "C3", "D2", "A3", "X"}));
  ApplyCommands(run_);
  EXPECT_EQ(Written(), Lines({"H", "L1", "", "X", "", ""}));
}

// Past the end of the old list a C stores empty lines however many it asks for; a break stops
// them at the next refresh step instead of after the count (which here would fill the disk).
TEST_F(Engine, BreakStopsEmptyLinesPastTheEnd) {
  Pair(Lines({"H", "L1"}), Lines({"H", "C2147483647"}));
  platform::SetBreakFlagForTest(true);
  const int code = support::StopCode([&] { ApplyCommands(run_); });
  platform::SetBreakFlagForTest(false);
  EXPECT_EQ(code, 1);
  EXPECT_NE(console_.find("Break signaled"), std::string::npos) << console_;
  const std::string written = Written();
  EXPECT_EQ(written.substr(0, 7), Lines({"H", "L1"}));
  // The first empty line is read by the line rules, then at most a refresh step follows.
  EXPECT_LE(written.size(), 7u + 2 * (1 + 97));
}

TEST_F(Engine, LongLineIsStoredAndFoldedCut) {
  const std::string longLine(300, 'z');
  Pair(Lines({"H", longLine, "L2"}), Lines({"H", "C3"}));
  ApplyCommands(run_);
  EXPECT_EQ(Written(), Lines({"H", std::string(255, 'z'), "L2"}));
  EXPECT_EQ(run_.crcAccumulator, CrcAddBytesBitwise(0, std::string(255, 'z') + "\r\nL2\r\n"));
}

TEST_F(Engine, LinesAddedAfterTheOldListAreKeptAndLaterOldLinesDropped) {
  Pair(Lines({"H", "L1", "L2", "L3"}), Lines({"H", "C2", "A1", "X"}));
  ApplyCommands(run_);
  EXPECT_EQ(Written(), Lines({"H", "L1", "X"}));
}

TEST_F(Engine, CommandErrorsNameTheirLine) {
  struct Case {
    std::string diff;
    std::string message;
  };
  const Case cases[] = {
      // The data lines of A3 on line 2 are counted: the bad command is line 6.
      {Lines({"H", "A3", "x", "y", "z", "Q1"}), "Bad command in NodeDiff. Line 6."},
      {Lines({"H", "A3", "x", "y", "z", "C2 "}), "Bad command parameter in NodeDiff. Line 6."},
      {Lines({"H"}), "Bad command in NodeDiff. Line 2."},
      {"H", "Bad command in NodeDiff. Line 2."},
      {Lines({"H", "", "C1"}), "Bad command in NodeDiff. Line 2."},
      {Lines({"H", "c1"}), "Bad command in NodeDiff. Line 2."},
      {Lines({"H", "C1", "A"}), "Bad command parameter in NodeDiff. Line 3."},
      {Lines({"H", "C1", "D1x"}), "Bad command parameter in NodeDiff. Line 3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    console_.clear();
    const std::string log = Contents("test.log");
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
    }
    Pair(Lines({"H", "L1"}), c.diff);
    EXPECT_EQ(support::StopCode([&] { ApplyCommands(run_); }), 1);
    EXPECT_NE(console_.find("? FATAL ERROR: " + c.message + "\n"), std::string::npos) << console_;
    EXPECT_EQ(Contents("test.log").substr(log.size()),
              "- 12:34:56  New NodeList processing started.\r\n? 12:34:56  " + c.message + "\r\n");
    // The old files are as they were; the partial new list is still open for the exit
    // procedure to remove.
    EXPECT_EQ(Contents("NODELIST.045"), Lines({"H", "L1"}));
    EXPECT_EQ(Contents("NODEDIFF.052"), c.diff);
    EXPECT_TRUE(text::IsOpen(run_.newNodeListFile));
  }
}

TEST_F(Engine, ProgressIsRewrittenInPlaceOnATerminal) {
  platform::SetConsoleForTest(&console_, true);
  std::vector<std::string> old = {"H"};
  for (int i = 1; i <= 300; ++i) {
    old.push_back("L" + std::to_string(i));
  }
  // Refreshes after the first command, then from 97 more stored lines on, then at the end.
  Pair(Lines(old), Lines({"H", "C1", "C50", "C50", "C100", "D99", "C1"}));
  const int writesBefore = platform::ConsoleWritesForTest();
  ApplyCommands(run_);
  const int writes = platform::ConsoleWritesForTest() - writesBefore;
  const std::string up = "\x1b[A\x1b[19G";
  std::vector<std::string> refreshes;
  for (std::size_t at = 0; (at = console_.find(up, at)) != std::string::npos; at += up.size()) {
    refreshes.push_back(console_.substr(at + up.size(), console_.find('\n', at) - at - up.size()));
  }
  ASSERT_EQ(refreshes.size(), 4u) << console_;
  // The old list has 1,695 bytes; after 101 lines 495 of them are read, after 201 lines 1,095.
  EXPECT_EQ(refreshes[0], "    2\x1b[43G    1\x1b[62G  0");
  EXPECT_EQ(refreshes[1], "    4\x1b[43G  101\x1b[62G 29");
  EXPECT_EQ(refreshes[2], "    5\x1b[43G  201\x1b[62G 65");
  EXPECT_EQ(refreshes[3], "    7\x1b[43G  202\x1b[62G100");
  // The two whole lines take a write for their text and one for their end; a refresh is one.
  EXPECT_EQ(writes, 2 * 2 + 4);
}

TEST_F(Engine, BreakStopsAtTheFirstRefresh) {
  Pair(Lines({"H", "L1", "L2"}), Lines({"H", "C1", "C2"}));
  platform::SetBreakFlagForTest(true);
  const int code = support::StopCode([&] { ApplyCommands(run_); });
  platform::SetBreakFlagForTest(false);
  EXPECT_EQ(code, 1);
  EXPECT_NE(console_.find("Break signaled"), std::string::npos) << console_;
  EXPECT_EQ(Written(), Lines({"H"}));  // stopped after the first command
}

// Random old lists and NodeDiffs with lines of every kind the span path must hand back to the
// line rules: longer than 255 characters, 255 or 256 characters where the 64-byte blocks and
// the buffers end, empty, with an LF inside, a CR without its LF, LF-only line ends, a Ctrl-Z
// in the middle of either file; counts that run past the end of either file.
class EnginePaths : public ApplyScratch {
 protected:
  struct Result {
    int stopCode = support::kNoStop;  // a command line broken by the random lines stops both
    std::string written;
    std::string header;
    std::uint16_t crc = 0;
    std::string console;
  };

  std::string RandomLine() {
    const unsigned kind = random_() % 24;
    std::size_t length = 20 + random_() % 60;
    if (kind == 0) {
      length = 255;
    } else if (kind == 1) {
      length = 256;
    } else if (kind == 2) {
      length = 300 + random_() % 200;
    } else if (kind == 3) {
      length = 0;
    }
    std::string line(length, 'x');
    for (char& c : line) {
      c = static_cast<char>(' ' + random_() % 90);
    }
    if (kind == 4 && !line.empty()) {
      line[random_() % line.size()] = '\n';
    }
    return line;
  }
  // Lines with their ends: mostly CR LF, sometimes a CR or an LF alone.
  std::string RandomLines(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned end = random_() % 40;
      text += RandomLine() + (end == 0 ? "\r" : end == 1 ? "\n" : "\r\n");
    }
    return text;
  }
  static void PutCtrlZ(std::string& text, std::size_t at) {
    if (at < text.size()) {
      text.insert(at, 1, '\x1a');
    }
  }

  Result Apply(const std::string& oldList, const std::string& diff, std::size_t bufferSize,
               bool gathered, EnginePath path) {
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
      file->sizedBlock.reset(new char[bufferSize]);
      file->bufferSize = bufferSize;
    }
    run_.newNodeListFile.writeBack = gathered;
    console_.clear();
    platform::SetConsoleForTest(&console_, true);
    Pair(oldList, diff);
    Result result;
    result.stopCode = support::StopCode([&] { result.header = ApplyCommands(run_, path); });
    result.crc = run_.crcAccumulator;
    result.written = Written();
    result.console = console_;
    return result;
  }

  std::mt19937 random_{4};
};

TEST_F(EnginePaths, SpansGiveWhatTheLineByLinePathGives) {
  constexpr std::size_t kBufferSizes[] = {128, 255, 300, 4096, 32764};
  for (int round = 0; round < 150; ++round) {
    std::string oldList = "H" + std::to_string(round) + "\r\n" + RandomLines(random_() % 400);
    std::string diff = "H\r\n";
    const int commands = 1 + static_cast<int>(random_() % 30);
    for (int i = 0; i < commands; ++i) {
      const unsigned letter = random_() % 4;
      const unsigned count = random_() % 6 == 0 ? 1 + random_() % 500 : 1 + random_() % 40;
      if (letter == 0) {
        diff += "A" + std::to_string(count % 20) + "\r\n" + RandomLines(count % 20);
      } else {
        diff += (letter == 3 ? "D" : "C") + std::to_string(count) + "\r\n";
      }
    }
    if (round % 5 == 0) {
      PutCtrlZ(oldList, random_() % oldList.size());
    }
    if (round % 7 == 0) {
      PutCtrlZ(diff, 3 + random_() % (diff.size() - 3));
    }
    run_.config.CheckCrc = round % 4 != 0;
    const std::size_t bufferSize = kBufferSizes[random_() % std::size(kBufferSizes)];
    const bool gathered = random_() % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + " buffer " + std::to_string(bufferSize));
    const Result lines = Apply(oldList, diff, bufferSize, gathered, EnginePath::kLineByLine);
    const Result spans = Apply(oldList, diff, bufferSize, gathered, EnginePath::kSpans);
    ASSERT_EQ(spans.stopCode, lines.stopCode);
    ASSERT_EQ(spans.written, lines.written);
    ASSERT_EQ(spans.header, lines.header);
    ASSERT_EQ(spans.crc, lines.crc);
    ASSERT_EQ(spans.console, lines.console);  // every refresh of the three counters
  }
}

// The lines the engine hands over as it copies, deletes and adds them are those in which the old
// and the new list differ: what is compared from them is what comparing the two files finds,
// by either path, for random lists of nets, nodes, Point lines and a point list, and random
// NodeDiffs (a node's number is never listed twice, so that the two ways pair the same lines).
TEST_F(EnginePaths, EditsHandedOverAreThoseOfTheTwoLists) {
  for (int round = 0; round < 60; ++round) {
    unsigned number = 1;
    const auto entry = [&](const std::string& keyword) {
      return keyword + "," + std::to_string(number++) + ",N" + std::to_string(random_() % 5) +
             ",P,S,-Unpublished-,300" + (random_() % 3 == 0 ? ",CM" : "");
    };
    std::vector<std::string> old = {"H"};
    for (int n = 0; n < 1 + static_cast<int>(random_() % 40); ++n) {
      old.push_back(n == 0 ? "Zone,2,Z,P,S,-Unpublished-,300" : entry("Host"));
      for (unsigned k = random_() % 12; k > 0; --k) {
        static const char* const kKeywords[] = {"", "", "Hub", "Down", "Hold", "Point"};
        old.push_back(random_() % 20 == 0 ? ";S comment" : entry(kKeywords[random_() % 6]));
      }
    }
    old.push_back("Boss,2:1/1");
    old.push_back(entry(""));
    if (round % 6 == 0) {
      old[1 + random_() % (old.size() - 1)] += std::string(300, 'x');
    }
    std::string diff = "H\r\nD1\r\nA1\r\nNEW\r\n";
    for (std::size_t at = 1; at < old.size();) {
      const std::size_t count = std::min<std::size_t>(1 + random_() % 8, old.size() - at);
      switch (random_() % 4) {
        case 0:
          diff += "D" + std::to_string(count) + "\r\n";
          break;
        case 1: {
          diff += "A" + std::to_string(count) + "\r\n";
          for (std::size_t k = 0; k < count; ++k) {
            diff += entry(random_() % 5 == 0 ? "Host" : "") + "\r\n";
          }
          continue;
        }
        default:
          diff += "C" + std::to_string(count) + "\r\n";
      }
      at += count;
    }
    const EnginePath path = round % 2 == 0 ? EnginePath::kSpans : EnginePath::kLineByLine;
    SCOPED_TRACE("round " + std::to_string(round));
    Pair(Lines(old), diff);
    nodelist::ListEdits edits;
    ApplyCommands(run_, path, &edits);
    const std::string written = Written();
    const nodelist::ListComparison followed = nodelist::CompareEdits(edits);
    const nodelist::ListComparison files = nodelist::CompareListTexts(Lines(old), written);
    EXPECT_EQ(nodelist::Details(followed.changes), nodelist::Details(files.changes));
    EXPECT_EQ(followed.bad.count, files.bad.count);
    EXPECT_EQ(followed.bad.first, files.bad.first);
    EXPECT_TRUE(edits.failure.empty());
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      (void)text::CloseText(*file);
    }
  }
}

// A trimmed list: cut marker and second header, then the kept full-list lines.
class TrimmedEngine : public ApplyScratch {
 protected:
  void PairTrimmed(const std::vector<state::IndexRange>& ranges,
                   const std::vector<std::string>& kept, const std::string& diff) {
    run_.trimmedList = true;
    run_.ranges = Ranges(ranges);
    std::vector<std::string> file = {";S cut marker", ";S second header"};
    file.insert(file.end(), kept.begin(), kept.end());
    Pair(Lines(file), diff);
  }
  // The new ranges as (start, count) pairs.
  std::vector<std::pair<int, int>> NewRanges() const {
    std::vector<std::pair<int, int>> ranges;
    for (int i = 0; i < run_.ranges.rangeCount; ++i) {
      ranges.emplace_back(run_.ranges.newRanges[i].start, run_.ranges.newRanges[i].count);
    }
    return ranges;
  }
};

TEST_F(TrimmedEngine, KeepsRangesInStepWithTheCommands) {
  PairTrimmed({{1, 3}, {10, 2}}, {"F1", "F2", "F3", "F10", "F11"},
              Lines({"F1", "D1", "A1", "NEW", "C8", "A2", "P", "Q", "C2"}));
  ApplyCommands(run_);
  EXPECT_EQ(Written(),
            Lines({";S cut marker", ";S second header", "NEW", "F2", "F3", "F10", "F11"}));
  EXPECT_EQ(NewRanges(), (std::vector<std::pair<int, int>>{{1, 3}, {12, 2}}));
  EXPECT_EQ(run_.crcAccumulator, 0);
  // The old ranges are only read.
  EXPECT_EQ(run_.ranges.oldRanges[1].start, 10);
  EXPECT_EQ(run_.ranges.oldRanges[1].count, 2);
}

TEST_F(TrimmedEngine, DeletesInAndBetweenRanges) {
  // Deleting full-list lines 2 (kept) and 5 (in the gap) moves the second range up by two.
  PairTrimmed({{1, 3}, {10, 2}}, {"F1", "F2", "F3", "F10", "F11"},
              Lines({"F1", "C1", "D1", "C2", "D1", "C5", "C2"}));
  ApplyCommands(run_);
  EXPECT_EQ(Written(), Lines({";S cut marker", ";S second header", "F1", "F3", "F10", "F11"}));
  EXPECT_EQ(NewRanges(), (std::vector<std::pair<int, int>>{{1, 2}, {8, 2}}));
}

// A trimmed list hands over only the lines it keeps: those copied, deleted and added inside
// its ranges.
TEST_F(TrimmedEngine, HandsOverTheLinesItKeeps) {
  const std::vector<std::string> kept = {
      "Zone,2,Z,P,S,-Unpublished-,300", ",1,A,P,S,-Unpublished-,300",
      "Host,280,H,P,S,-Unpublished-,300", ",5,E,P,S,-Unpublished-,300",
      ",7,G,P,S,-Unpublished-,300"};
  // Line 2 changed, line 10 deleted, a line added before line 11 (kept) and one after the last
  // range (not kept).
  PairTrimmed({{1, 3}, {10, 2}}, kept,
              Lines({"F1", "C1", "D1", "A1", ",1,A,P,S,-Unpublished-,300,CM", "C7", "D1", "A1",
                     ",9,I,P,S,-Unpublished-,300", "C1", "A1", ",6,F,P,S,-Unpublished-,300"}));
  nodelist::ListEdits edits;
  ApplyCommands(run_, EnginePath::kSpans, &edits);
  EXPECT_EQ(nodelist::Details(nodelist::CompareEdits(edits).changes),
            (std::vector<std::string>{"  2:2/1 changed: flags (none) -> CM", "  2:280/5 removed",
                                      "  2:280/9 added (I, P)"}));
}

TEST_F(TrimmedEngine, CommandsBeyondTheLastRangeReadNothingAndMoveNothing) {
  PairTrimmed({{1, 2}}, {"F1", "F2"}, Lines({"F1", "C2", "C5", "D5", "A2", "x", "y", "C1"}));
  ApplyCommands(run_);
  EXPECT_EQ(Written(), Lines({";S cut marker", ";S second header", "F1", "F2"}));
  EXPECT_EQ(NewRanges(), (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST_F(TrimmedEngine, RefusesLineNumbersBeyond65535) {
  struct Case {
    std::vector<state::IndexRange> ranges;
    std::string diff;
    std::string message;
  };
  const Case cases[] = {
      {{{1, 2}},
       Lines({"F1", "C2", "C65532", "D1", "C1"}),
       "Trimmed NodeList passes line 65535 of full NodeList. NodeDiff line 5."},
      {{{1, 2}},
       Lines({"F1", "C65535", "A1", "x"}),
       "Trimmed NodeList passes line 65535 of full NodeList. NodeDiff line 4."},
      // Adding a line before the last range would move it past line 65535.
      {{{1, 2}, {65535, 1}},
       Lines({"F1", "C2", "A1", "x"}),
       "Trimmed NodeList passes line 65535 of full NodeList. NodeDiff line 4."},
      // An emptied range at line 65535 (as the next test leaves it) would move to 65536,
      // which its 16-bit start cannot hold.
      {{{1, 2}, {65535, 0}},
       Lines({"F1", "C2", "A1", "x"}),
       "Trimmed NodeList passes line 65535 of full NodeList. NodeDiff line 4."},
      {{{1, 2}, {65000, 600}},
       Lines({"F1", "C2"}),
       "Trimmed NodeList index passes line 65535 of full NodeList."},
      {{{1, 5}, {3, 2}},
       Lines({"F1", "C2"}),
       "NodeList index ranges overlap or out of order. Range 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
    }
    console_.clear();
    PairTrimmed(c.ranges, {"F1", "F2", "F65535"}, c.diff);
    EXPECT_EQ(support::StopCode([&] { ApplyCommands(run_); }), 1);
    EXPECT_NE(console_.find("? FATAL ERROR: " + c.message + "\n"), std::string::npos) << console_;
  }
}

TEST_F(TrimmedEngine, LastLineOfTheNumberingStillWorks) {
  PairTrimmed({{1, 1}, {65535, 1}}, {"F1", "F65535"}, Lines({"F1", "C65534", "D1"}));
  ApplyCommands(run_);
  EXPECT_EQ(Written(), Lines({";S cut marker", ";S second header", "F1"}));
  EXPECT_EQ(NewRanges(), (std::vector<std::pair<int, int>>{{1, 1}, {65535, 0}}));
}

// A read that fails once the first block is used up names the step it belongs to, in the
// spelling the system has always used: "Nodelist" for a plain D, no full stop for a trimmed C.
TEST_F(TrimmedEngine, ReadFailuresNameTheirStep) {
  const std::string longLine(200, 'x');  // longer than the 128-byte block of the test files
  struct Case {
    bool trimmed;
    std::string diff;
    bool failInDiff;  // the NodeDiff's handle fails, else the old list's
    const char* operation;
  };
  const Case cases[] = {
      {false, Lines({"H", "C1"}), false, "Read NodeList."},
      {false, Lines({"H", "D1"}), false, "Read Nodelist."},
      {true, Lines({"H", "C1"}), false, "Read NodeList"},
      {true, Lines({"H", "D1"}), false, "Read NodeList."},
      {false, Lines({"H", "A1", longLine}), true, "Read NodeDiff."},
      {false, Lines({"H", longLine}), true, "Read NodeDiff command."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    console_.clear();
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
    }
    if (c.trimmed) {
      PairTrimmed({{1, 1}}, {longLine}, c.diff);
    } else {
      run_.trimmedList = false;
      Pair(Lines({longLine}), c.diff);
    }
    text::TextFile& failing = c.failInDiff ? run_.nodeDiffFile : run_.nodeListFile;
    (void)text::TextEof(failing);  // takes in the first block, as a read would
    ASSERT_EQ(platform::Close(failing.handle), platform::kIoOk);
    EXPECT_NE(support::StopCode([&] { ApplyCommands(run_); }), -1);
    EXPECT_NE(console_.find(std::string(" On: ") + c.operation + "\n"), std::string::npos)
        << console_;
  }
}

}  // namespace
}  // namespace apply
