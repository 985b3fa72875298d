// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/temporary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/commit.h"
#include "platform/iocodes.h"
#include "support/files.h"
#include "support/scratch.h"

namespace platform {
namespace {

using TemporaryTest = support::ScratchTest;

TEST(TemporaryName, OfItsFinalNameAndSuffixOnly) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"NODELIST.052.4711.dorvane-new", true},
      {"NODELIST.052.4711-3.dorvane-new", true},
      {"NODELIST.052.dorvane-new", false},  // no run's part
      {"NODELIST.052.x4711.dorvane-new", false},
      {"NODELIST.052.4711.tmp", false},
      {"NODELIST.059.4711.dorvane-new", false},
      {"NODELIST.0524711.dorvane-new", false},
      {"NODELIST.052", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTemporaryName(c.name, "NODELIST.052", ".dorvane-new"), c.temporary) << c.name;
  }
  EXPECT_EQ(TemporaryNameOf("list\\NODELIST.052", ".tmp"),
            "list/NODELIST.052." + std::to_string(getpid()) + ".tmp");
}

// The name is the run's own, a leftover that no run holds goes first, and a link at the name
// the run wants is removed without its target being touched.
TEST_F(TemporaryTest, CreatesTheRunsOwnNameAfterRemovingLeftovers) {
  MakeFile("victim", "keep");
  MakeFile("NODELIST.052.99999999.dorvane-new", "left by a killed run");
  std::filesystem::create_symlink(At("victim"),
                                  TemporaryNameOf(At("NODELIST.052"), ".dorvane-new"));
  MakeFile("NODELIST.059.99999999.dorvane-new", "another list's");

  File file;
  std::string name;
  ASSERT_EQ(CreateTemporary(file, At("NODELIST.052"), ".dorvane-new", name), kIoOk);
  EXPECT_EQ(name, TemporaryNameOf(At("NODELIST.052"), ".dorvane-new"));
  ASSERT_EQ(Write(file, "new", 3), kIoOk);
  EXPECT_EQ(CommitFile(file, name, At("NODELIST.052")).failedStep, CommitStep::kDone);
  EXPECT_EQ(
      support::FilesIn(scratch_.root),
      (std::vector<std::string>{"NODELIST.052", "NODELIST.059.99999999.dorvane-new", "victim"}));
  EXPECT_EQ(Contents("NODELIST.052"), "new");
  EXPECT_EQ(Contents("victim"), "keep");
}

// A temporary file that a run holds is no leftover: a second writer of the same final name
// gets a name of its own and leaves the first file alone.
TEST_F(TemporaryTest, AHeldTemporaryFileIsNeitherSharedNorErased) {
  File first;
  std::string firstName;
  ASSERT_EQ(CreateTemporary(first, At("NODELIST.052"), ".dorvane-new", firstName), kIoOk);
  ASSERT_EQ(Write(first, "first", 5), kIoOk);
  File second;
  std::string secondName;
  ASSERT_EQ(CreateTemporary(second, At("NODELIST.052"), ".dorvane-new", secondName), kIoOk);
  EXPECT_NE(secondName, firstName);
  EXPECT_TRUE(IsTemporaryName(std::filesystem::path(secondName).filename().string(), "NODELIST.052",
                              ".dorvane-new"));
  EXPECT_EQ(support::ReadFile(firstName), "first");
  AbandonFile(second, secondName);
  AbandonFile(first, firstName);
  EXPECT_TRUE(support::FilesIn(scratch_.root).empty());
}

TEST_F(TemporaryTest, MissingDirectoryIsAMissingPath) {
  File file;
  std::string name;
  EXPECT_EQ(CreateTemporary(file, At("nodir/NODELIST.052"), ".tmp", name), kIoPathNotFound);
  EXPECT_FALSE(IsOpen(file));
}

}  // namespace
}  // namespace platform
