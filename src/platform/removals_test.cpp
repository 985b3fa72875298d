// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/removals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/iocodes.h"
#include "support/scratch.h"

namespace platform {
namespace {

using RemovalsTest = support::ScratchTest;

// A step pays one sync for each directory it erased from, however many names went there.
TEST_F(RemovalsTest, EachDirectoryErasedFromIsSyncedOnce) {
  std::filesystem::create_directories(At("a"));
  std::filesystem::create_directories(At("b"));
  for (const char* name : {"a/1", "a/2", "b/1"}) {
    MakeFile(name);
  }
  Removals removals;
  for (const char* name : {"a/1", "b/1", "a/2"}) {
    EXPECT_EQ(EraseNoted(removals, At(name)), kIoOk);
  }
  EXPECT_EQ(EraseNoted(removals, At("c/1")), kIoPathNotFound);  // nothing went: nothing noted
  EXPECT_EQ(removals.directories, (std::vector<std::string>{At("a/"), At("b/")}));
  EXPECT_EQ(SyncRemovals(removals), kIoOk);
  EXPECT_TRUE(removals.directories.empty());

  NoteRemoval(removals, At("a/3"));
  std::filesystem::remove_all(At("a"));
  EXPECT_EQ(SyncRemovals(removals), kIoPathNotFound);
}

}  // namespace
}  // namespace platform
