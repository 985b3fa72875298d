// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/privatedir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/iocodes.h"
#include "support/files.h"
#include "support/scratch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using PrivateDirectoryTest = support::ScratchTest;

// What another program may leave inside: nested directories, one without permissions, and
// links to files outside, which go without their targets.
TEST_F(PrivateDirectoryTest, IsMadePrivateAndRemovedWholeWithoutFollowingLinks) {
  MakeFile("outside/victim", "keep");
  PrivateDirectory made;
  ASSERT_EQ(MakePrivateDirectory(dir_, "unpack", made), kIoOk);
  EXPECT_EQ(made.path, dir_ + ".dorvane-unpack-" + std::to_string(getpid()) + "/");
  EXPECT_EQ(fs::status(made.path).permissions() & fs::perms::all, fs::perms::owner_all);
  support::WriteFile(made.path + "NODEDIFF.052", "member");
  support::WriteFile(made.path + "tmp/deep/abs.txt", "member");
  fs::create_symlink(At("outside/victim"), made.path + "link");
  fs::create_symlink(At("outside"), made.path + "tmp/dirlink");
  chmod((made.path + "tmp/deep").c_str(), 0);
  EXPECT_TRUE(IsPlainFile(made.path + "nodediff.052"));
  EXPECT_FALSE(IsPlainFile(made.path + "link"));
  EXPECT_FALSE(IsPlainFile(made.path + "tmp"));

  RemovePrivateDirectory(made);
  EXPECT_TRUE(made.path.empty());
  EXPECT_EQ(support::FilesIn(scratch_.root), std::vector<std::string>{"outside"});
  EXPECT_EQ(Contents("outside/victim"), "keep");
  RemovePrivateDirectory(made);  // none made: nothing happens
}

// A directory of a killed run is removed by the next; one that a run holds stays.
TEST_F(PrivateDirectoryTest, LeftoversGoAndAHeldDirectoryStays) {
  MakeFile(".dorvane-unpack-99999999/NODEDIFF.052", "partial");
  MakeFile(".dorvane-unpack-x/keep", "not a name of the program");
  PrivateDirectory first;
  ASSERT_EQ(MakePrivateDirectory(dir_, "unpack", first), kIoOk);
  EXPECT_FALSE(Exists(".dorvane-unpack-99999999"));
  EXPECT_TRUE(Exists(".dorvane-unpack-x/keep"));
  PrivateDirectory second;
  ASSERT_EQ(MakePrivateDirectory(dir_, "unpack", second), kIoOk);
  EXPECT_NE(second.path, first.path);
  EXPECT_TRUE(fs::is_directory(first.path));
  RemovePrivateDirectory(second);
  RemovePrivateDirectory(first);
  EXPECT_EQ(MakePrivateDirectory(At("missing/"), "unpack", first), kIoPathNotFound);
}

}  // namespace
}  // namespace platform
