// SPDX-License-Identifier: GPL-2.0-or-later
// Disposing of a used NodeDiff through the built dorvane: its TIC tickets erased, the copies
// an unpacker (the real unzip) extracted deleted, the arrived files moved, and the failures of
// a move that must leave the NodeDiff in place.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kDeleting = "Deleting unpacked NodeDiff.";
const std::string kDeletingLog = "- hh:mm:ss  Deleting unpacked NodeDiff.";
const std::string kMovedLog = "+ hh:mm:ss  NodeDiff moved.";

int CountLog(const Scratch& scratch, const std::string& line) {
  return CountOf(MaskedLog(scratch.Path("dorvane.log")), line);
}

TEST(Disposal, TicketsOfThisWeeksNodeDiffAreErasedAndOthersKept) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteTicFiles = true;
  const Week week = WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
  WriteFile(scratch.Path("in/plain.tic"), "Area NODEDIFF\r\nFile nodediff.052\r\n");
  WriteFile(scratch.Path("in/PACKED.TIC"), "Area NODEDIFF\nFILE NodeDiff.A52\nDesc weekly\n");
  WriteFile(scratch.Path("in/lastweek.tic"), "File NODEDIFF.A45\r\n");
  WriteFile(scratch.Path("in/list.tic"), "File NODELIST.A52\r\n");
  WriteFile(scratch.Path("in/second.tic"), "File OTHER.ZIP\r\nFile NODEDIFF.A52\r\n");

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"),
            (Names{"NODEDIFF.052", "lastweek.tic", "list.tic", "second.tic"}));
  EXPECT_EQ(CountLog(scratch, "+ hh:mm:ss  Tic deleted."), 2);
  EXPECT_TRUE(fs::exists(scratch.root / "list/NODELIST.052"));
}

TEST(Disposal, UnpackedCopyIsDeletedAndThePackedOriginalMoved) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  UseUnzip(record);
  record.MoveDiffPath = scratch.Path("moved", true);
  fs::create_directories(scratch.root / "moved");
  const Week week = WriteCurrentList(scratch);
  const std::string packed = ZipNodeDiff(scratch, week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.A52"), packed);
  WriteFile(scratch.Path("in/NODEDIFF.A45"), "last week's, stays");

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(week.step.next.lines))
      << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.A45"});
  EXPECT_EQ(FilesIn(scratch.root / "moved"), Names{"NODEDIFF.A52"});
  EXPECT_EQ(ReadFile(scratch.Path("moved/NODEDIFF.A52")), packed);
  EXPECT_TRUE(HasLine(outcome, kDeleting)) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "Moving Diff ... Done.")) << outcome.console;
  EXPECT_EQ(CountLog(scratch, kDeletingLog), 1);
  EXPECT_EQ(CountLog(scratch, kMovedLog), 1);
}

TEST(Disposal, PackedNodeDiffThatDoesNotApplyLeavesNoUnpackedCopy) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  UseUnzip(record);
  Week week = WriteCurrentList(scratch);
  week.step.diff[0] = testgen::NodeListHeader("FidoNet", 1997, 38, 12345);  // another week's list
  const std::string packed = ZipNodeDiff(scratch, week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.A52"), packed);

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.A52"}) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.A52")), packed);
  EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.045"});
  EXPECT_EQ(CountLog(scratch, kDeletingLog), 1);
}

// Runs on the week's NodeDiff with MoveTo `moveTo`, a move that must fail: dorvane stops with
// code 1, shows `consoleLine`, logs `logLine` once, and leaves the NodeDiff as it was.
void ExpectFailedMove(const Scratch& scratch, const std::string& moveTo,
                      const std::string& consoleLine, const std::string& logLine) {
  config::ConfigRecord record = DefaultConfig(scratch);
  record.MoveDiffPath = moveTo;
  const Week week = WriteCurrentList(scratch);
  const std::string diff = testgen::FileBytes(week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.052"), diff);

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, consoleLine)) << outcome.console;
  EXPECT_EQ(CountLog(scratch, logLine), 1);
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.052"});
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.052")), diff);
}

TEST(Disposal, MissingMoveDirectoryStopsAndKeepsTheNodeDiff) {
  Scratch scratch;
  ExpectFailedMove(scratch, scratch.Path("nowhere", true),
                   "? FATAL ERROR: Error in MoveTo path. Check your configuration file.",
                   "? hh:mm:ss  Error in MoveTo path. Check your configuration file.");
  EXPECT_FALSE(fs::exists(scratch.root / "nowhere"));
}

// A tmpfs of 64 KB on the move directory, filled up before the run.
TEST(Disposal, FullMoveDirectoryStopsAndKeepsTheNodeDiff) {
  Scratch scratch;
  const SmallTmpfs full(scratch.root / "moved", "64k");
  if (!full.mounted) {
    GTEST_SKIP() << full.whyNot;
  }
  {
    // The filler takes what fits; the rest of its write fails, as it should.
    std::ofstream filler(scratch.Path("moved/filler"), std::ios::binary);
    filler << std::string(128 * 1024, 'x');
  }
  // The message fits beside "Moving Diff ... ", so it ends that line.
  ExpectFailedMove(scratch, scratch.Path("moved", true),
                   "Moving Diff ... ? FATAL ERROR: Not enough disk space to move NodeDiff.",
                   "? hh:mm:ss  Not enough disk space to move NodeDiff.");
  EXPECT_EQ(FilesIn(scratch.root / "moved"), Names{"filler"});
}

TEST(Disposal, ExitProcedureDeletesUnpackedCopiesAfterAFatalError) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  UseUnzip(record);
  Week week = WriteCurrentList(scratch);
  // The NodeDiff pairs with the list, and then a command the engine does not know stops it.
  week.step.diff.insert(week.step.diff.begin() + 4, "X3");
  const std::string packed = ZipNodeDiff(scratch, week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.A52"), packed);

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.A52"}) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.A52")), packed);
  EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.045"});
  const auto fatal =
      std::find_if(outcome.consoleLines.begin(), outcome.consoleLines.end(),
                   [](const std::string& line) { return line.starts_with("? FATAL ERROR: "); });
  const auto deleting =
      std::find(outcome.consoleLines.begin(), outcome.consoleLines.end(), kDeleting);
  ASSERT_NE(fatal, outcome.consoleLines.end()) << outcome.console;
  EXPECT_NE(fatal->find("Bad command in NodeDiff."), std::string::npos) << *fatal;
  ASSERT_NE(deleting, outcome.consoleLines.end()) << outcome.console;
  EXPECT_LT(fatal, deleting) << "the exit procedure deletes the copies after the stop";
  EXPECT_EQ(CountLog(scratch, kDeletingLog), 1);
}

}  // namespace
}  // namespace e2e
