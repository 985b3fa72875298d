// SPDX-License-Identifier: GPL-2.0-or-later
#include "disposal/unpacked.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disposal/disposal_test_support.h"
#include "platform/console.h"

namespace disposal {
namespace {

using support::FilesIn;
using support::WriteFile;
using testing::DisposalTest;
using Names = std::vector<std::string>;

// Checks that DeleteUnpackedNodeDiffs erases what an unpacker left and nothing that had arrived by
// itself. Two fields of the run steer it: diffUnpacked says whether there is anything to do, and
// preexistingDiffs lists the names to keep. Each test fills the `in` directory, sets these fields,
// makes the call and compares the whole directory listing, so a file too many or too few shows.
// The last test makes the erase fail and checks that the work stays pending.
TEST_F(DisposalTest, DoesNothingWhenNothingWasUnpacked) {
  WriteFile(in / "NODEDIFF.052", "unpacked?");

  DeleteUnpackedNodeDiffs(run);

  EXPECT_EQ(FilesIn(in), Names{"NODEDIFF.052"});
  EXPECT_EQ(console, "");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DisposalTest, ErasesOnlyTheFilesThatWereNotThereBeforeTheSection) {
  // Two of the seven go: NODEDIFF.052 and the bare "nodediff", which match the section and aren't
  // listed as preexisting. NODEDIFF.052.bak and OTHER.052 aren't listed either, but they don't
  // match the section's pattern.
  for (const char* name : {"NODEDIFF.A52", "nodediff.045", "NODEDIFF.052", "NODEDIFF.Z52",
                           "OTHER.052", "NODEDIFF.052.bak", "nodediff"}) {
    WriteFile(in / name, name);
  }
  run.preexistingDiffs = {"NODEDIFF.A52", "nodediff.045", "NODEDIFF.Z52"};
  run.diffUnpacked = true;
  // Leaves the cursor in mid-line, so the message must first end that line; this is the first "\n"
  // in the console text expected below.
  platform::ConsoleWrite("Unpacking ... ");

  DeleteUnpackedNodeDiffs(run);

  EXPECT_EQ(FilesIn(in), (Names{"NODEDIFF.052.bak", "NODEDIFF.A52", "NODEDIFF.Z52", "OTHER.052",
                                "nodediff.045"}));
  EXPECT_FALSE(run.diffUnpacked);
  EXPECT_EQ(console, "Unpacking ... \nDeleting unpacked NodeDiff.\n");
  EXPECT_EQ(LogLines(), Names{"- hh:mm:ss  Deleting unpacked NodeDiff."});
}

TEST_F(DisposalTest, ComparesPreexistingNamesByteForByte) {
  WriteFile(in / "nodediff.z52", "extracted in lower case");
  // The two names differ only in case, yet the listed one does not protect the file on disk.
  run.preexistingDiffs = {"NODEDIFF.Z52"};
  run.diffUnpacked = true;

  DeleteUnpackedNodeDiffs(run);

  EXPECT_TRUE(FilesIn(in).empty());
}

TEST_F(DisposalTest, KeepsEveryArrivedFileWhenMoreThanTwoHundredArePresent) {
  Names arrived;
  // Gives NODEDIFF.000 to NODEDIFF.249, already in the order of the listing, so `arrived` can be
  // compared with it directly.
  for (int day = 0; day < 250; ++day) {
    char name[16];
    std::snprintf(name, sizeof name, "NODEDIFF.%03d", day);
    WriteFile(in / name, name);
    arrived.push_back(name);
  }
  run.preexistingDiffs = arrived;
  // Extension 300 lies outside the arrived range, so this is the one file to be erased.
  WriteFile(in / "NODEDIFF.300", "unpacked");
  run.diffUnpacked = true;

  DeleteUnpackedNodeDiffs(run);

  EXPECT_EQ(FilesIn(in), arrived);
}

TEST_F(DisposalTest, StopsAndStaysPendingWhenAnUnpackedFileCannotBeErased) {
  const support::SmallTmpfs tmpfs(in, "64k");
  if (!tmpfs.mounted) {
    GTEST_SKIP() << tmpfs.whyNot;
  }
  WriteFile(in / "NODEDIFF.A52", "packed");
  WriteFile(in / "NODEDIFF.052", "unpacked");
  run.preexistingDiffs = {"NODEDIFF.A52"};
  run.diffUnpacked = true;
  // Both files must be in place before this, since nothing can be written afterwards.
  ASSERT_TRUE(tmpfs.RemountReadOnly());

  EXPECT_EQ(support::StopCode([&] { DeleteUnpackedNodeDiffs(run); }), 1);

  // The stop leaves DeleteUnpackedNodeDiffs before the flag is reset, which lets a later call try
  // again.
  EXPECT_TRUE(run.diffUnpacked);
  EXPECT_EQ(FilesIn(in), (Names{"NODEDIFF.052", "NODEDIFF.A52"}));
  EXPECT_EQ(LogLines(), (Names{"- hh:mm:ss  Deleting unpacked NodeDiff.",
                               "? hh:mm:ss  Can't delete unpacked NodeDiff."}));
  EXPECT_NE(console.find("? FATAL ERROR: Can't delete unpacked NodeDiff."), std::string::npos);
}

}  // namespace
}  // namespace disposal
