/*
 * Checks on a scratch directory that new files reach their final name only when whole. StageFile
 * fills in the path of the temporary file, which then goes to PublishStaged or DiscardStaged.
 * Sorted listings and file contents show what success, a taken name, a discard and a failure leave
 * behind.
 */
#include "platform/staged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/iocodes.h"
#include "platform/noreplace.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/tmpfs.h"

namespace platform {
namespace {

using Names = std::vector<std::string>;

class StagedTest : public support::ScratchTest {
 protected:
  Names Listing(const std::string& sub = "") const {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(At(sub))) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so sorting lets the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(StagedTest, AStagedFileAppearsUnderItsNameOnlyWhole) {
  std::string staged;
  ASSERT_EQ(StageFile(dir_, "the whole file", staged), kIoOk);
  EXPECT_EQ(std::filesystem::path(staged).parent_path(),
            std::filesystem::path(At("")).parent_path());
  EXPECT_EQ(Listing(), Names{std::filesystem::path(staged).filename().string()});
  EXPECT_EQ(support::ReadFile(staged), "the whole file");

  ASSERT_EQ(PublishStaged(staged, At("1.msg")), kIoOk);
  EXPECT_EQ(Listing(), Names{"1.msg"});
  EXPECT_EQ(Contents("1.msg"), "the whole file");
}

TEST_F(StagedTest, ATakenNameKeepsTheStagedFileForAnotherName) {
  MakeFile("1.MSG", "someone's");
  std::string staged;
  ASSERT_EQ(StageFile(dir_, "mine", staged), kIoOk);
  // "1.msg" counts as taken by "1.MSG" though only the case differs. kIoFileExists leaves the
  // staged file in place, so the same path can be published below as 2.msg.
  EXPECT_EQ(PublishStaged(staged, At("1.msg")), kIoFileExists);
  EXPECT_EQ(support::ReadFile(staged), "mine");
  ASSERT_EQ(PublishStaged(staged, At("2.msg")), kIoOk);
  EXPECT_EQ(Listing(), (Names{"1.MSG", "2.msg"}));
  EXPECT_EQ(Contents("1.MSG"), "someone's");

  ASSERT_EQ(StageFile(dir_, "given up", staged), kIoOk);
  DiscardStaged(staged);
  EXPECT_EQ(Listing(), (Names{"1.MSG", "2.msg"}));
}

// Two files staged at once in one directory (two copies, or one copy's flow file and packet)
// never share a name.
TEST_F(StagedTest, EachStagedFileHasANameOfItsOwn) {
  std::string first, second;
  ASSERT_EQ(StageFile(dir_, "one", first), kIoOk);
  ASSERT_EQ(StageFile(dir_, "two", second), kIoOk);
  EXPECT_NE(first, second);
  EXPECT_EQ(support::ReadFile(first), "one");
  EXPECT_EQ(support::ReadFile(second), "two");
}

TEST_F(StagedTest, AFailedStageLeavesNothing) {
  std::string staged;
  // StageFile retries only an access-denied result, so a missing directory fails at the first
  // attempt.
  EXPECT_EQ(StageFile(At("missing/"), "x", staged), kIoPathNotFound);

  const support::SmallTmpfs small(At("small"), "64k");
  if (!small.mounted) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  // 100,000 bytes do not fit in 64k (65,536): the file cannot be written whole, and StageFile
  // erases it before it returns.
  EXPECT_EQ(StageFile(At("small/"), std::string(100'000, 'x'), staged), kIoDiskWrite);
  EXPECT_EQ(Listing("small"), Names{});
}

}  // namespace
}  // namespace platform
