// SPDX-License-Identifier: GPL-2.0-or-later
// Packed NodeDiffs through the built dorvane: a zip that the real unzip extracts, an archive
// that no entry recognises, and an unpacker that cannot be found.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs the built program on one weekly step whose NodeDiff arrives zipped. SetUp writes a
// generated old list and the archive into a scratch tree and fills the first archiver entry for
// zip. A test may then alter the record or the archive, which must happen before RunDorvane, and
// afterwards compares the exit code, the console and the files left behind with what SetUp
// generated. GoogleTest builds a new fixture for each test, so no changes carry over.
class PackedNodeDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so no test meets a half-built
    // tree.
    if (!HaveZip()) {
      GTEST_SKIP() << kZipNeeded;
    }
    record = DefaultConfig(scratch);
    record.ArchiverName[0] = "unzip";
    record.ArchiverSwitches[0] = "-o -qq";
    // Zip entries start with these four bytes, written in hex, hence the offset of 0.
    record.ArchiverSignature[0] = "504B0304";
    record.ArchiverOffset[0] = 0;
    list = testgen::GenerateNodeList(41, 300, 1997, 45);
    step = testgen::NextWeek(list, 42, 3);
    oldBytes = testgen::FileBytes(list.lines, true);
    WriteFile(scratch.Path("list/NODELIST.045"), oldBytes);
    // The plain NodeDiff goes to pack, so that in starts with nothing but the archive and the step
    // has to come from unpacking.
    WriteFile(scratch.Path("pack/NODEDIFF.052"), testgen::FileBytes(step.diff));
    Zip(scratch.root / "pack", "NODEDIFF.052", scratch.Path("in/NODEDIFF.Z52"));
    packedBytes = ReadFile(scratch.Path("in/NODEDIFF.Z52"));
  }

  Scratch scratch;
  config::ConfigRecord record;
  testgen::NodeListText list;
  testgen::WeeklyStep step;
  std::string oldBytes;
  std::string packedBytes;
};

TEST_F(PackedNodeDiff, UnzipExtractsAndTheUsedFilesAreDeleted) {
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(
      HasLine(outcome, "   Packed NodeDiff detected · NODEDIFF.Z52 unpacking with unzip .. "))
      << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "Done."));
  EXPECT_TRUE(HasLine(outcome, "Process successfuly finished."));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(step.next.lines));
  // Comparing the whole directory proves both that the old list went and that no temporary file
  // stayed.
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.052"});
  EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  // The log holds the single byte 0xFA where the console shows a middle dot; the space after it
  // ends the hex escape.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "~ hh:mm:ss  Packed NodeDiff detected \xFA NODEDIFF.Z52 unpacking with "
                      "unzip"),
            log.end());
}

TEST_F(PackedNodeDiff, KeptPackedFileLosesOnlyItsUnpackedCopy) {
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "Process successfuly finished.")) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(step.next.lines));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), oldBytes);
  // The unpacked NODEDIFF.052 must be gone while the archive stays, byte for byte as packed.
  EXPECT_EQ(FilesIn(scratch.root / "in"), std::vector<std::string>{"NODEDIFF.Z52"});
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.Z52")), packedBytes);
}

TEST_F(PackedNodeDiff, UnrecognisedArchiveIsLoggedAndNothingApplies) {
  record.ArchiverSignature[0] = "52617221";  // another format's signature
  const RunOutcome outcome = RunDorvane(scratch, record);
  // An unknown archive is no fatal error: the run ends with 0, as if there were no NodeDiff.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(
      HasLine(outcome, "   Packed NodeDiff detected · NODEDIFF.Z52 Archiver not recognized."))
      << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "No NodeDiff for current NodeList. Operations complete."));
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.045"});
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.Z52")), packedBytes);
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "! hh:mm:ss     Packed NodeDiff detected \xFA NODEDIFF.Z52 Archiver not "
                      "recognized."),
            log.end());
}

TEST_F(PackedNodeDiff, MissingUnpackerStopsTheRunAndKeepsEverything) {
  record.ArchiverName[0] = "nosuchunzip";
  // Both deletions are switched on so that the surviving files show that a stopped run erases
  // nothing.
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Can't find nosuchunzip utility."))
      << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.045"});
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), oldBytes);
  EXPECT_EQ(FilesIn(scratch.root / "in"), std::vector<std::string>{"NODEDIFF.Z52"});
}

TEST_F(PackedNodeDiff, FailingUnpackerStopsWithItsExitCode) {
  // A damaged archive: unzip finds no central directory and ends with a non-zero code.
  WriteFile(scratch.Path("in/NODEDIFF.Z52"), packedBytes.substr(0, 40));
  // The first 40 bytes still begin with the signature, so the archive is recognised and the
  // failure comes from unzip itself.
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  bool swapping = false;
  for (const std::string& line : outcome.consoleLines) {
    // rfind with position 0 matches only at the start of the line, which leaves the rest of the
    // message open.
    swapping = swapping || line.rfind("? FATAL ERROR: Swapping error ", 0) == 0;
  }
  EXPECT_TRUE(swapping) << outcome.console;
  // Neither a new list nor a partial one may remain beside the old list.
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.045"});
}

}  // namespace
}  // namespace e2e
