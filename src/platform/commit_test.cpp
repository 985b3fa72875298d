#include "platform/commit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "support/scratch.h"

namespace platform {
namespace {

using CommitTest = support::ScratchTest;

TEST_F(CommitTest, WholeFileReplacesTheFinalNameAndItsCaseVariantsWithItsTime) {
  MakeFile("INDEX.I84", "old");
  MakeFile("index.i84", "older");
  File file;
  ASSERT_EQ(Create(file, At("index.i84.tmp")), kIoOk);
  const std::uint32_t time = PackDosTime(DateTime{2024, 2, 21, 3, 12, 34, 56, 0});

  const CommitResult result = CommitFile(file, At("index.i84.tmp"), At("Index.i84"), "new", time);

  EXPECT_EQ(result.failedStep, CommitStep::kDone);
  EXPECT_EQ(result.code, kIoOk);
  EXPECT_FALSE(IsOpen(file));
  EXPECT_EQ(Contents("Index.i84"), "new");
  EXPECT_FALSE(Exists("index.i84.tmp"));
  EXPECT_FALSE(Exists("INDEX.I84"));
  EXPECT_FALSE(Exists("index.i84"));
  std::uint32_t stamped = 0;
  EXPECT_EQ(GetFileTime(At("Index.i84"), stamped), kIoOk);
  EXPECT_EQ(stamped, time);
}

// A failure before the rename leaves neither the temporary file nor a change under the final
// name; the step and its code say what failed.
TEST_F(CommitTest, FailedStepIsNamedAndLeavesNothingBehind) {
  MakeFile("final", "old");
  File readOnly;  // a file opened for reading takes no write
  MakeFile("final.tmp");
  ASSERT_EQ(OpenRead(readOnly, At("final.tmp")), kIoOk);
  const CommitResult write = CommitFile(readOnly, At("final.tmp"), At("final"), "new");
  EXPECT_EQ(write.failedStep, CommitStep::kWrite);
  EXPECT_EQ(write.code, kIoInvalidHandle);
  EXPECT_FALSE(IsOpen(readOnly));

  File file;
  ASSERT_EQ(Create(file, At("final.tmp")), kIoOk);
  const CommitResult rename = CommitFile(file, At("final.tmp"), At("missing/final"), "new");
  EXPECT_EQ(rename.failedStep, CommitStep::kRename);
  EXPECT_EQ(rename.code, kIoPathNotFound);
  EXPECT_FALSE(IsOpen(file));

  EXPECT_FALSE(Exists("final.tmp"));
  EXPECT_EQ(Contents("final"), "old");
}

}  // namespace
}  // namespace platform
