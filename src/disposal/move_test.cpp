// SPDX-License-Identifier: GPL-2.0-or-later
#include "disposal/move.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "disposal/disposal_test_support.h"
#include "platform/memory.h"

namespace disposal {
namespace {

namespace fs = std::filesystem;
using support::FilesIn;
using support::ReadFile;
using support::WriteFile;
using testing::DisposalTest;
using Names = std::vector<std::string>;

// Runs MoveNodeDiff on real files in the fixture's scratch directories and compares what is left
// there, byte for byte where contents matter, with the console and log text. A test writes files
// into `in`, names in preexistingDiffs those that count as arrived, and then starts the move. The
// fixture's section name and extension 052 make NODEDIFF.052 and NODEDIFF.A52 forms of this week's
// NodeDiff.
const Names kMovedLog{"+ hh:mm:ss  NodeDiff moved."};

// Bytes of every value, Ctrl-Z and CR LF among them: the move copies blocks, not lines.
std::string BinaryContent(std::size_t size, unsigned seed) {
  // The standard fixes this generator's sequence, so a size and seed give the same bytes in every
  // run, and a failure can be repeated.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

TEST_F(DisposalTest, DoesNothingWithoutAMoveDirectory) {
  run.config.MoveDiffPath.clear();
  // Set as well to pin the order of the checks: the empty MoveDiffPath must return before the
  // delete flag can raise its warning.
  run.config.DeleteNodeDiff = true;
  WriteFile(in / "NODEDIFF.A52", "packed");
  run.preexistingDiffs = {"NODEDIFF.A52"};

  MoveNodeDiff(run);

  EXPECT_EQ(FilesIn(in), Names{"NODEDIFF.A52"});
  EXPECT_EQ(console, "");
  EXPECT_TRUE(LogLines().empty());
  EXPECT_FALSE(run.log.warningFlag);
}

TEST_F(DisposalTest, RefusesToMoveWhenNodeDiffsAreDeleted) {
  run.config.DeleteNodeDiff = true;
  WriteFile(in / "NODEDIFF.A52", "packed");
  run.preexistingDiffs = {"NODEDIFF.A52"};

  MoveNodeDiff(run);

  EXPECT_EQ(FilesIn(in), Names{"NODEDIFF.A52"});
  EXPECT_TRUE(FilesIn(moved).empty());
  EXPECT_TRUE(run.log.warningFlag);
  EXPECT_EQ(LogLines(), Names{"! hh:mm:ss  Move function aborted. Delete NodeDiff flag set !"});
  EXPECT_NE(console.find("! WARNING: Move function aborted. Delete NodeDiff flag set !"),
            std::string::npos);
}

TEST_F(DisposalTest, MovesThePlainAndPackedFormsThatArrived) {
  const std::string plain = BinaryContent(1000, 1);
  const std::string packed = BinaryContent(300, 2);
  WriteFile(in / "NODEDIFF.052", plain);
  WriteFile(in / "nodediff.a52", packed);
  WriteFile(in / "NODEDIFF.045", "last week");
  WriteFile(in / "NODEDIFF.B52", "extracted by an unpacker");
  WriteFile(in / "OTHER.A52", "another section");
  // The plain NodeDiff of a day a hundred days on: it has not been applied yet.
  WriteFile(in / "NODEDIFF.152", "a later week's");
  // NODEDIFF.B52 is left out, which alone marks it as not arrived. NODEDIFF.152 is listed and must
  // still stay.
  run.preexistingDiffs = {"NODEDIFF.052", "nodediff.a52", "NODEDIFF.045", "OTHER.A52",
                          "NODEDIFF.152"};

  MoveNodeDiff(run);

  EXPECT_EQ(FilesIn(in), (Names{"NODEDIFF.045", "NODEDIFF.152", "NODEDIFF.B52", "OTHER.A52"}));
  EXPECT_EQ(FilesIn(moved), (Names{"NODEDIFF.052", "nodediff.a52"}));
  EXPECT_EQ(ReadFile(moved / "NODEDIFF.052"), plain);
  EXPECT_EQ(ReadFile(moved / "nodediff.a52"), packed);
  EXPECT_EQ(console, "Moving Diff ... Done.\n");
  EXPECT_EQ(LogLines(), kMovedLog);
}

// An empty list of files still counts as a finished move: nothing was kept back, so the success
// messages appear.
TEST_F(DisposalTest, ReportsTheMoveWhenNoFileMatches) {
  WriteFile(in / "NODEDIFF.045", "last week");
  run.preexistingDiffs = {"NODEDIFF.045"};

  MoveNodeDiff(run);

  EXPECT_EQ(FilesIn(in), Names{"NODEDIFF.045"});
  EXPECT_EQ(console, "Moving Diff ... Done.\n");
  EXPECT_EQ(LogLines(), kMovedLog);
}

TEST_F(DisposalTest, ReplacesAFileOfTheSameNameInAnyCase) {
  WriteFile(in / "NODEDIFF.A52", "this week");
  // The greater length matters: writing over this file without truncating it would leave its tail
  // behind the new content.
  WriteFile(moved / "nodediff.A52", "an older copy, longer than the new one");
  run.preexistingDiffs = {"NODEDIFF.A52"};

  MoveNodeDiff(run);

  // The surviving spelling is left open, so the file is read back under whatever name the listing
  // shows.
  const Names listing = FilesIn(moved);
  ASSERT_EQ(listing.size(), 1u) << "no temporary copy or second spelling stays";
  EXPECT_EQ(ReadFile(moved / listing[0]), "this week");
  EXPECT_TRUE(FilesIn(in).empty());
}

// The copy buffer is the largest free block up to 65,535 bytes; with little or no memory the
// move still copies, through a small block of its own.
class CopyBufferTest : public DisposalTest,
                       public ::testing::WithParamInterface<std::optional<std::size_t>> {};

TEST_P(CopyBufferTest, CopiesLargeFilesWholeInBlocks) {
  platform::SetLargestFreeBlockForTest(GetParam());
  // The size leaves a short last block for each buffer: 65,535 goes in three times with 3,398
  // bytes over, 1,000 goes in 200 times with 3 over, and the 512-byte fallback 390 times with 323
  // over.
  const std::string content = BinaryContent(200'003, 3);
  WriteFile(in / "NODEDIFF.A52", content);
  run.preexistingDiffs = {"NODEDIFF.A52"};

  MoveNodeDiff(run);

  EXPECT_EQ(ReadFile(moved / "NODEDIFF.A52"), content);
  EXPECT_TRUE(FilesIn(in).empty());
}

// Both 7 and 0 are below the fallback's 512 bytes, so those cases copy through the stack block,
// while 1000 still gets an allocated one.
INSTANTIATE_TEST_SUITE_P(FreeMemory, CopyBufferTest,
                         ::testing::Values(std::nullopt, std::size_t{65535}, std::size_t{1000},
                                           std::size_t{7}, std::size_t{0}));

TEST_F(DisposalTest, StopsWhenTheMoveDirectoryIsMissing) {
  run.config.MoveDiffPath = (root / "missing/").string();
  WriteFile(in / "NODEDIFF.A52", "this week");
  run.preexistingDiffs = {"NODEDIFF.A52"};

  EXPECT_EQ(support::StopCode([&] { MoveNodeDiff(run); }), 1);

  EXPECT_EQ(ReadFile(in / "NODEDIFF.A52"), "this week");
  // The progress text comes first because the missing directory is noticed only when the temporary
  // copy is created, after the move has announced itself.
  EXPECT_EQ(console,
            "Moving Diff ... \n? FATAL ERROR: Error in MoveTo path. Check your configuration "
            "file.\nDirectory: " +
                run.config.MoveDiffPath + " (No such file or directory)\n");
  EXPECT_EQ(LogLines(), (Names{"? hh:mm:ss  Error in MoveTo path. Check your configuration file.",
                               "  hh:mm:ss  Directory: " + run.config.MoveDiffPath +
                                   " (No such file or directory)"}));
}

TEST_F(DisposalTest, LeavesTheNodeDiffWhereItIsWhenMovingIntoItsOwnDirectory) {
  // The link gives the same directory a second spelling, which comparing path strings would miss.
  // The move notices it by finding its temporary copy in NodeDiffPath.
  fs::create_directory_symlink(in, root / "alias");
  const std::string content = BinaryContent(5000, 4);
  WriteFile(in / "NODEDIFF.A52", content);
  run.preexistingDiffs = {"NODEDIFF.A52"};

  for (const std::string& path : {in.string() + "/", (root / "alias/").string()}) {
    run.config.MoveDiffPath = path;
    MoveNodeDiff(run);
    // A single name in the listing also shows that the temporary copy was erased again.
    EXPECT_EQ(FilesIn(in), Names{"NODEDIFF.A52"}) << path;
    EXPECT_EQ(ReadFile(in / "NODEDIFF.A52"), content) << path;
  }
}

TEST_F(DisposalTest, KeepsTheSourceWhenTheMoveDirectoryIsFull) {
  const support::SmallTmpfs tmpfs(moved, "64k");
  if (!tmpfs.mounted) {
    GTEST_SKIP() << tmpfs.whyNot;
  }
  const std::string content = BinaryContent(200'000, 5);
  WriteFile(in / "NODEDIFF.A52", content);
  // Written after the mount, which would otherwise hide it. It has to outlive the failed move,
  // since only the rename of a complete copy may replace it.
  WriteFile(moved / "NODEDIFF.A52", "the copy of an earlier run");
  run.preexistingDiffs = {"NODEDIFF.A52"};

  EXPECT_EQ(support::StopCode([&] { MoveNodeDiff(run); }), 1);

  EXPECT_EQ(ReadFile(in / "NODEDIFF.A52"), content);
  EXPECT_EQ(FilesIn(moved), Names{"NODEDIFF.A52"}) << "the partial copy is removed";
  EXPECT_EQ(ReadFile(moved / "NODEDIFF.A52"), "the copy of an earlier run");
  EXPECT_EQ(LogLines(), Names{"? hh:mm:ss  Not enough disk space to move NodeDiff."});
}

}  // namespace
}  // namespace disposal
