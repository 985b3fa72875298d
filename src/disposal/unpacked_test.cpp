#include "disposal/unpacked.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disposal/test_support.h"
#include "platform/console.h"

namespace disposal {
namespace {

using testing::DisposalTest;
using testing::Listing;
using testing::WriteBytes;
using Names = std::vector<std::string>;

TEST_F(DisposalTest, DoesNothingWhenNothingWasUnpacked) {
  WriteBytes(in / "NODEDIFF.052", "unpacked?");

  DeleteUnpackedNodeDiffs(run);

  EXPECT_EQ(Listing(in), Names{"NODEDIFF.052"});
  EXPECT_EQ(console, "");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DisposalTest, ErasesOnlyTheFilesThatWereNotThereBeforeTheSection) {
  for (const char* name : {"NODEDIFF.A52", "nodediff.045", "NODEDIFF.052", "NODEDIFF.Z52",
                           "OTHER.052", "NODEDIFF.052.bak", "nodediff"}) {
    WriteBytes(in / name, name);
  }
  run.preexistingDiffs = {"NODEDIFF.A52", "nodediff.045", "NODEDIFF.Z52"};
  run.diffUnpacked = true;
  platform::ConsoleWrite("Unpacking ... ");

  DeleteUnpackedNodeDiffs(run);

  EXPECT_EQ(Listing(in), (Names{"NODEDIFF.052.bak", "NODEDIFF.A52", "NODEDIFF.Z52", "OTHER.052",
                                "nodediff.045"}));
  EXPECT_FALSE(run.diffUnpacked);
  EXPECT_EQ(console, "Unpacking ... \nDeleting unpacked NodeDiff.\n");
  EXPECT_EQ(LogLines(), Names{"- hh:mm:ss  Deleting unpacked NodeDiff."});
}

TEST_F(DisposalTest, ComparesPreexistingNamesByteForByte) {
  WriteBytes(in / "nodediff.z52", "extracted in lower case");
  run.preexistingDiffs = {"NODEDIFF.Z52"};
  run.diffUnpacked = true;

  DeleteUnpackedNodeDiffs(run);

  EXPECT_TRUE(Listing(in).empty());
}

TEST_F(DisposalTest, KeepsEveryArrivedFileWhenMoreThanTwoHundredArePresent) {
  Names arrived;
  for (int day = 0; day < 250; ++day) {
    char name[16];
    std::snprintf(name, sizeof name, "NODEDIFF.%03d", day);
    WriteBytes(in / name, name);
    arrived.push_back(name);
  }
  run.preexistingDiffs = arrived;
  WriteBytes(in / "NODEDIFF.300", "unpacked");
  run.diffUnpacked = true;

  DeleteUnpackedNodeDiffs(run);

  EXPECT_EQ(Listing(in), arrived);
}

TEST_F(DisposalTest, StopsAndStaysPendingWhenAnUnpackedFileCannotBeErased) {
  if (!platform::MountTmpfs(in, "size=64k")) {
    GTEST_SKIP() << "needs root to mount a read-only tmpfs";
  }
  mounts.push_back(in);
  WriteBytes(in / "NODEDIFF.A52", "packed");
  WriteBytes(in / "NODEDIFF.052", "unpacked");
  run.preexistingDiffs = {"NODEDIFF.A52"};
  run.diffUnpacked = true;
  ASSERT_TRUE(platform::RemountReadOnly(in));

  EXPECT_EQ(ExpectStop([&] { DeleteUnpackedNodeDiffs(run); }), 1);

  EXPECT_TRUE(run.diffUnpacked);
  EXPECT_EQ(Listing(in), (Names{"NODEDIFF.052", "NODEDIFF.A52"}));
  EXPECT_EQ(LogLines(), (Names{"- hh:mm:ss  Deleting unpacked NodeDiff.",
                               "? hh:mm:ss  Can't delete unpacked NodeDiff."}));
  EXPECT_NE(console.find("? FATAL ERROR: Can't delete unpacked NodeDiff."), std::string::npos);
}

}  // namespace
}  // namespace disposal
