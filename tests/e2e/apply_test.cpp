// SPDX-License-Identifier: GPL-2.0-or-later
// Applying NodeDiffs through the built dorvane: weekly chains, CRC mismatches, the year end,
// trimmed lists with both kinds of index, and a full disk.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(Apply, ThreeWeeklyNodeDiffsInOneRun) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  testgen::NodeListText list = testgen::GenerateNodeList(7, 400, 1997, 45);
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(list.lines, true));
  for (std::uint32_t week = 1; week <= 3; ++week) {
    testgen::WeeklyStep step = testgen::NextWeek(list, 100 + week, 3);
    WriteFile(scratch.Path("in/NODEDIFF." + testgen::DayExtension(step.next.dayNumber)),
              testgen::FileBytes(step.diff, week == 2));
    list = step.next;
  }
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(CountLines(outcome, kSuccess), 3) << outcome.console;
  EXPECT_EQ(CountLines(outcome, "Files to process"), 4);
  EXPECT_EQ(CountLines(outcome, kNoDiff), 1);
  for (const char* day : {"052", "059", "066"}) {
    EXPECT_TRUE(HasLine(outcome, std::string("   Current NodeDiff ········· NODEDIFF.") + day));
    EXPECT_TRUE(HasLine(outcome, std::string("   Next NodeList ············ NODELIST.") + day));
  }
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.066"});
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.066")), testgen::FileBytes(list.lines));
  EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_EQ(CountOf(log, "+ hh:mm:ss  CRC Ok."), 3);
  EXPECT_EQ(CountOf(log,
                    "~ hh:mm:ss  Next NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA"
                    "\xFA\xFA NODELIST.059"),
            1);
}

TEST(Apply, CrcMismatchKeepsTheOldFiles) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  const testgen::NodeListText list = testgen::GenerateNodeList(11, 200, 1997, 45);
  testgen::WeeklyStep step = testgen::NextWeek(list, 12, 4);
  // The NodeDiff announces a CRC that the list it makes does not have.
  const std::uint16_t wrong = static_cast<std::uint16_t>(testgen::NodeListCrc(step.next.lines) ^ 1);
  step.diff[3] = testgen::NodeListHeader("FidoNet", 1997, 52, wrong);
  const std::string oldBytes = testgen::FileBytes(list.lines, true);
  const std::string diffBytes = testgen::FileBytes(step.diff);
  WriteFile(scratch.Path("list/NODELIST.045"), oldBytes);
  WriteFile(scratch.Path("in/NODEDIFF.052"), diffBytes);

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "! WARNING: Calculated and real CRC are differs."))
      << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kWithWarnings));
  EXPECT_FALSE(HasLine(outcome, kSuccess));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), oldBytes);
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.052")), diffBytes);
  step.next.lines[0] = step.diff[3];
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(step.next.lines));
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_EQ(CountOf(log,
                    "! hh:mm:ss  Due to a warning(s) detected, old NodeList & NodeDiff "
                    "will NOT be deleted."),
            1);
  EXPECT_EQ(CountOf(log, "+ hh:mm:ss  CRC Ok."), 0);
}

// A warning belongs to its own application: the next NodeDiff of the same run, whose CRC is
// right, is reported as a success and deletes its old files.
TEST(Apply, WarningOfOneApplicationDoesNotCarryOverToTheNext) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  const testgen::NodeListText list = testgen::GenerateNodeList(13, 200, 1997, 45);
  testgen::WeeklyStep first = testgen::NextWeek(list, 14, 4);
  const std::uint16_t wrong =
      static_cast<std::uint16_t>(testgen::NodeListCrc(first.next.lines) ^ 1);
  first.diff[3] = testgen::NodeListHeader("FidoNet", 1997, 52, wrong);
  first.next.lines[0] = first.diff[3];
  const testgen::WeeklyStep second = testgen::NextWeek(first.next, 15, 4);
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(list.lines, true));
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(first.diff));
  WriteFile(scratch.Path("in/NODEDIFF.059"), testgen::FileBytes(second.diff));

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  const auto& lines = outcome.consoleLines;
  const auto warned = std::find(lines.begin(), lines.end(), kWithWarnings);
  ASSERT_NE(warned, lines.end()) << outcome.console;
  EXPECT_NE(std::find(warned, lines.end(), kSuccess), lines.end()) << outcome.console;
  EXPECT_EQ(CountLines(outcome, kWithWarnings), 1);
  // The first application kept its old files; the second deleted its own.
  EXPECT_EQ(FilesIn(scratch.root / "list"),
            (std::vector<std::string>{"NODELIST.045", "NODELIST.059"}));
  EXPECT_EQ(FilesIn(scratch.root / "in"), std::vector<std::string>{"NODEDIFF.052"});
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.059")), testgen::FileBytes(second.next.lines));
}

TEST(Apply, DayThreeSixtyTwoOfALeapYearIsFollowedByDayThree) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteNodeList = true;
  const testgen::NodeListText list = testgen::GenerateNodeList(21, 150, 1996, 362);
  const testgen::WeeklyStep step = testgen::NextWeek(list, 22, 5);
  ASSERT_EQ(step.next.year, 1997);
  ASSERT_EQ(step.next.dayNumber, 3);
  WriteFile(scratch.Path("list/NODELIST.362"), testgen::FileBytes(list.lines, true));
  WriteFile(scratch.Path("in/NODEDIFF.003"), testgen::FileBytes(step.diff));
  // A newer year's list also makes the following pass find NODELIST.003 as the current one.
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "   Next NodeList ············ NODELIST.003")) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "   Current NodeList ········· NODELIST.003"));
  EXPECT_EQ(CountLines(outcome, kSuccess), 1);
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.003"});
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.003")), testgen::FileBytes(step.next.lines));
}

// The trimmed list of a full list of eleven lines that keeps the ranges (1, 3) and (10, 2),
// and the NodeDiff D1 A1 C8 A2 C2: the new list keeps its new header, lines 2, 3, 10 and 11,
// and the two lines added before line 10 fall outside; the ranges become (1, 3) and (12, 2).
struct TrimmedCase {
  std::vector<std::string> full;
  std::string oldHeader;
  std::string newHeader;
  std::vector<std::string> diff;
};

TrimmedCase MakeTrimmedCase() {
  TrimmedCase c;
  c.oldHeader = testgen::NodeListHeader("FidoNet", 1997, 45, 0);
  c.newHeader = testgen::NodeListHeader("FidoNet", 1997, 52, 0);
  c.full.push_back(c.oldHeader);
  for (int i = 2; i <= 11; ++i) {
    c.full.push_back("," + std::to_string(i) + ",Node_" + std::to_string(i) +
                     ",Praha,Ivo_Petrov,-Unpublished-,9600,CM");
  }
  c.diff = {c.oldHeader,
            "D1",
            "A1",
            c.newHeader,
            "C8",
            "A2",
            ",40,New_A,Brno,Kai_Stone,-Unpublished-,300",
            ",41,New_B,Brno,Kai_Stone,-Unpublished-,300",
            "C2"};
  return c;
}

std::vector<std::string> TrimmedLines(const std::string& header, const TrimmedCase& c,
                                      const std::vector<int>& kept) {
  std::vector<std::string> lines = {kCutMarker, ";S Region 50 only", header};
  for (int number : kept) {
    lines.push_back(c.full[static_cast<std::size_t>(number - 1)]);
  }
  return lines;
}

TEST(Apply, TrimmedListWithInsideIndex) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.InsideIndex = true;
  record.DeleteNodeList = true;
  const TrimmedCase c = MakeTrimmedCase();
  std::vector<std::string> old = TrimmedLines(c.oldHeader, c, {2, 3, 10, 11});
  old.insert(old.end(), {kIndexMarker, ";I", ";I     1     3    10     2"});
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(old, true));
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(c.diff));

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kSuccess)) << outcome.console;
  std::vector<std::string> expected = TrimmedLines(c.newHeader, c, {2, 3, 10, 11});
  expected.insert(expected.end(), {kIndexMarker, ";I", ";I     1     3    12     2"});
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(expected));
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.052"});
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_EQ(CountOf(log, "! hh:mm:ss  CRC checking is impossible. You have cutted NodeList."), 1);
  EXPECT_EQ(CountOf(log, "+ hh:mm:ss  New inside index created."), 1);
}

TEST(Apply, TrimmedListWithOutsideIndex) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.InsideIndex = false;
  record.DeleteNodeList = true;
  const TrimmedCase c = MakeTrimmedCase();
  WriteFile(scratch.Path("list/NODELIST.045"),
            testgen::FileBytes(TrimmedLines(c.oldHeader, c, {2, 3, 10, 11}), true));
  // Little-endian start and count of each range.
  WriteFile(scratch.Path("list/NODELIST.i45"), std::string("\x01\x00\x03\x00\x0A\x00\x02\x00", 8));
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(c.diff));

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kSuccess)) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")),
            testgen::FileBytes(TrimmedLines(c.newHeader, c, {2, 3, 10, 11})));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.i52")),
            std::string("\x01\x00\x03\x00\x0C\x00\x02\x00", 8));
  EXPECT_EQ(FilesIn(scratch.root / "list"),
            (std::vector<std::string>{"NODELIST.052", "NODELIST.i52"}));
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_EQ(CountOf(log, "+ hh:mm:ss  New outside index file created."), 1);
}

// Counts past the end of the old list (D) and of the NodeDiff (A on a trimmed list, landing
// after the last range) end at once with the result they always had: past its end a file
// reads as empty lines, which these drop. Each such count once took seconds of reading empty
// lines; ten D counts in a row would outlast the generous time the run is given here.
TEST(Apply, CountsPastTheEndFinishAtOnceWithTheSameResult) {
  const std::string kHuge = "2147483647";
  RunOptions options;
  options.timeoutSeconds = 30;
  {
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    record.DeleteNodeList = true;
    const testgen::NodeListText list = testgen::GenerateNodeList(11, 200, 2025, 45);
    testgen::WeeklyStep step = testgen::NextWeek(list, 12, 5);
    for (int i = 0; i < 10; ++i) {
      step.diff.push_back("D" + kHuge);
    }
    WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(list.lines));
    WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(step.diff));
    const RunOutcome outcome = RunDorvane(scratch, record, options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, kSuccess)) << outcome.console;
    EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(step.next.lines));
    EXPECT_EQ(CountOf(MaskedLog(scratch.Path("dorvane.log")), "+ hh:mm:ss  CRC Ok."), 1);
  }
  {
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    record.InsideIndex = false;
    TrimmedCase c = MakeTrimmedCase();
    // The lines after the A are its own lines: the rest of this NodeDiff, then empty ones.
    c.diff.push_back("A" + kHuge);
    c.diff.push_back("C1");
    WriteFile(scratch.Path("list/NODELIST.045"),
              testgen::FileBytes(TrimmedLines(c.oldHeader, c, {2, 3, 10, 11}), true));
    WriteFile(scratch.Path("list/NODELIST.i45"),
              std::string("\x01\x00\x03\x00\x0A\x00\x02\x00", 8));
    WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(c.diff));
    const RunOutcome outcome = RunDorvane(scratch, record, options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")),
              testgen::FileBytes(TrimmedLines(c.newHeader, c, {2, 3, 10, 11})));
    EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.i52")),
              std::string("\x01\x00\x03\x00\x0C\x00\x02\x00", 8));
    // Every line the A takes is counted as read: the ten before it, then its 2,147,483,647.
    EXPECT_NE(outcome.console.find("NodeDiff read: 2147483657 "), std::string::npos)
        << outcome.console;
  }
}

// A NodeList directory on a small tmpfs that holds the old list but not the new one too.
TEST(Apply, FullDiskLosesNothing) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  const SmallTmpfs tmpfs(scratch.root / "list", "1m");
  if (!tmpfs.mounted) {
    GTEST_SKIP() << tmpfs.whyNot;
  }

  const testgen::NodeListText list = testgen::GenerateNodeList(31, 8000, 1997, 45);
  const testgen::WeeklyStep step = testgen::NextWeek(list, 32, 2);
  const std::string oldBytes = testgen::FileBytes(list.lines, true);
  ASSERT_GT(oldBytes.size(), 600u * 1024);
  ASSERT_LT(oldBytes.size(), 1000u * 1024);
  const std::string diffBytes = testgen::FileBytes(step.diff);
  WriteFile(scratch.Path("list/NODELIST.045"), oldBytes);
  WriteFile(scratch.Path("in/NODEDIFF.052"), diffBytes);

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 101) << outcome.console;
  EXPECT_NE(outcome.console.find("On: Write new NodeList."), std::string::npos) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), oldBytes);
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.052")), diffBytes);
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.045"});
  EXPECT_EQ(FilesIn(scratch.root / "in"), std::vector<std::string>{"NODEDIFF.052"});
}

}  // namespace
}  // namespace e2e
