// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makedir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/iocodes.h"
#include "support/scratch.h"

namespace platform {
namespace {

using MakeDirectoryTest = support::ScratchTest;

TEST_F(MakeDirectoryTest, CreatesTheNameAsWrittenUnderAParentInAnyCase) {
  std::filesystem::create_directory(At("Outbound"));
  EXPECT_FALSE(DirectoryExists(At("OUTBOUND/0118000a.pnt")));
  EXPECT_EQ(MakeDirectory(At("OUTBOUND/0118000a.pnt")), kIoOk);
  EXPECT_TRUE(std::filesystem::is_directory(At("Outbound/0118000a.pnt")));
  EXPECT_TRUE(DirectoryExists(At("outbound/0118000A.PNT")));

  EXPECT_EQ(MakeDirectory(At("Outbound/0118000a.pnt")), kIoAccessDenied);
  EXPECT_EQ(MakeDirectory(At("missing/0118000a.pnt")), kIoPathNotFound);
  MakeFile("Outbound/plain");
  EXPECT_FALSE(DirectoryExists(At("Outbound/plain")));
}

}  // namespace
}  // namespace platform
