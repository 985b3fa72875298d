// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/commit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/noreplace.h"
#include "platform/paths.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/tmpfs.h"

namespace platform {
namespace {

using Names = std::vector<std::string>;

// Runs commits against real files in a scratch directory and judges each by the step and code it
// returns and by what is left on disk. A test lays out the files already there, commits new bytes
// under a temporary name, then checks the final name, its case variants and the temporary name.
// CommitNew joins creation and commit and hands the temporary name back, so that a test can look
// at or reuse a file whose final name was taken. Listing shows the whole directory, so an
// unexpected leftover fails the comparison.
class CommitTest : public support::ScratchTest {
 protected:
  Names Listing(const std::string& sub = "") const {
    Names names;
    // The iterator reports names that begin with a dot, so a forgotten temporary file appears in
    // the list.
    for (const auto& entry : std::filesystem::directory_iterator(At(sub))) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified. Sorting by byte value puts "0118000A.flo" before
    // "0118000a.FLO", as the expected lists do.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A new file under a temporary name of its own in `directory`, committed with `mode`.
  CommitResult CommitNew(const std::string& directory, const std::string& bytes,
                         const std::string& name, CommitMode mode, std::string& temporary) {
    File file;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a CommitResult.
    EXPECT_EQ(CreateTemporaryFile(file, directory, temporary), kIoOk);
    return CommitFile(file, temporary, name, bytes, std::nullopt, mode);
  }
};

TEST_F(CommitTest, WholeFileReplacesTheFinalNameAndItsCaseVariantsWithItsTime) {
  MakeFile("INDEX.I84", "old");
  MakeFile("index.i84", "older");
  File file;
  ASSERT_EQ(Create(file, At("index.i84.tmp")), kIoOk);
  const std::uint32_t time = PackDosTime(DateTime{2024, 2, 21, 3, 12, 34, 56, 0});

  // The mode is left at its default, kReplace, which is what removes the two names that differ
  // only in case.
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
  // The failed write above has already erased final.tmp through AbandonFile, so it is made anew.
  ASSERT_EQ(Create(file, At("final.tmp")), kIoOk);
  // The write, sync and close succeed in the scratch directory; only the naming step meets the
  // missing parent, after the file is closed.
  const CommitResult rename = CommitFile(file, At("final.tmp"), At("missing/final"), "new");
  EXPECT_EQ(rename.failedStep, CommitStep::kRename);
  EXPECT_EQ(rename.code, kIoPathNotFound);
  EXPECT_FALSE(IsOpen(file));

  EXPECT_FALSE(Exists("final.tmp"));
  EXPECT_EQ(Contents("final"), "old");
}

// The temporary name lies in the directory the file is for and is never one a mailer, tosser or
// NodeDiff search takes; two at once never share it.
TEST_F(CommitTest, TemporaryFilesHaveNamesOfTheirOwnInTheirDirectory) {
  File first, second;
  std::string firstName, secondName;
  ASSERT_EQ(CreateTemporaryFile(first, dir_, firstName), kIoOk);
  ASSERT_EQ(CreateTemporaryFile(second, dir_, secondName), kIoOk);
  // Both names carry the same process id, so only the random part tells them apart.
  EXPECT_NE(firstName, secondName);
  for (const std::string& name : {firstName, secondName}) {
    EXPECT_EQ(DirectoryPart(name), dir_);
    EXPECT_EQ(NamePart(name).front(), '.');
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  }
  AbandonFile(first, firstName);
  AbandonFile(second, secondName);
  EXPECT_EQ(Listing(), Names{});
  EXPECT_EQ(CreateTemporaryFile(first, At("missing/"), firstName), kIoPathNotFound);
}

TEST_F(CommitTest, ANewFileNeverReplacesAndATakenNameKeepsItForAnother) {
  MakeFile("1.MSG", "someone's");
  std::string temporary;
  const CommitResult taken =
      CommitNew(dir_, "mine", At("1.msg"), CommitMode::kNoReplace, temporary);
  EXPECT_EQ(taken.failedStep, CommitStep::kRename);
  EXPECT_EQ(taken.code, kIoFileExists);
  // A taken name under kNoReplace is the one naming failure after which NameCommittedFile does not
  // erase the temporary file.
  EXPECT_EQ(support::ReadFile(temporary), "mine");

  const CommitResult named = NameCommittedFile(temporary, At("2.msg"), CommitMode::kNoReplace);
  EXPECT_EQ(named.failedStep, CommitStep::kDone);
  EXPECT_EQ(Listing(), (Names{"1.MSG", "2.msg"}));
  EXPECT_EQ(Contents("1.MSG"), "someone's");
  EXPECT_EQ(Contents("2.msg"), "mine");

  EXPECT_EQ(CommitNew(dir_, "given up", At("2.MSG"), CommitMode::kNoReplace, temporary).code,
            kIoFileExists);
  // The commit closed its file before it tried the name, so a File that was never opened will do:
  // AbandonFile skips the close and only erases the name.
  File closed;
  AbandonFile(closed, temporary);
  EXPECT_EQ(Listing(), (Names{"1.MSG", "2.msg"}));
}

// An update replaces the file it was made from and nothing else, and the programs that share
// that file keep the access they had.
TEST_F(CommitTest, AnUpdateReplacesExactlyItsFileWithItsPermissions) {
  MakeFile("0118000A.flo", "old entry\r\n");
  MakeFile("0118000a.FLO", "another file of another case\r\n");
  // Set before the commit, since the mode is read from the old file while it still holds the final
  // name.
  ASSERT_EQ(chmod(At("0118000A.flo").c_str(), 0640), 0);
  std::string temporary;
  const CommitResult result = CommitNew(dir_, "old entry\r\nnew entry\r\n", At("0118000A.flo"),
                                        CommitMode::kUpdate, temporary);

  EXPECT_EQ(result.failedStep, CommitStep::kDone);
  EXPECT_EQ(Listing(), (Names{"0118000A.flo", "0118000a.FLO"}));
  EXPECT_EQ(Contents("0118000A.flo"), "old entry\r\nnew entry\r\n");
  EXPECT_EQ(Contents("0118000a.FLO"), "another file of another case\r\n");
  struct stat info;
  ASSERT_EQ(stat(At("0118000A.flo").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(CommitTest, AFullDiskLeavesNeitherTheTemporaryFileNorTheName) {
  const support::SmallTmpfs small(At("small"), "64k");
  if (!small.mounted) {
    GTEST_SKIP() << small.whyNot;
  }
  std::string temporary;
  // 100,000 bytes cannot fit in 64k (65,536), so the commit fails while writing and never reaches
  // the naming step.
  const CommitResult result = CommitNew(At("small/"), std::string(100'000, 'x'), At("small/1.msg"),
                                        CommitMode::kNoReplace, temporary);
  EXPECT_EQ(result.failedStep, CommitStep::kWrite);
  EXPECT_EQ(result.code, kIoDiskWrite);
  EXPECT_EQ(Listing("small"), Names{});
}

}  // namespace
}  // namespace platform
