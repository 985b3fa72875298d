// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makedir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "support/scratch.h"

namespace platform {
namespace {

using MakeDirectoryTest = support::ScratchTest;

TEST_F(MakeDirectoryTest, CreatesTheNameAsWrittenUnderAParentInAnyCase) {
  std::filesystem::create_directory(At("Outbound"));
  // The parent is found in another case, but the entry below it is not there yet.
  EXPECT_FALSE(DirectoryExists(At("OUTBOUND/0118000a.pnt")));
  EXPECT_EQ(MakeDirectory(At("OUTBOUND/0118000a.pnt")), kIoOk);
  EXPECT_TRUE(std::filesystem::is_directory(At("Outbound/0118000a.pnt")));
  EXPECT_TRUE(DirectoryExists(At("outbound/0118000A.PNT")));

  // The parent exists in both cases of failure but one: a name already taken is refused as access
  // denied, while a missing parent is reported as a path not found.
  EXPECT_EQ(MakeDirectory(At("Outbound/0118000a.pnt")), kIoAccessDenied);
  EXPECT_EQ(MakeDirectory(At("missing/0118000a.pnt")), kIoPathNotFound);
  MakeFile("Outbound/plain");
  EXPECT_FALSE(DirectoryExists(At("Outbound/plain")));
}

// What is written below a held directory's path goes into the directory that was checked, even
// once its name leads elsewhere; a failure there is named by the directory's own name.
TEST_F(MakeDirectoryTest, AHeldDirectoryIsReachedWhateverBecomesOfItsName) {
  std::filesystem::create_directories(At("out/point"));
  std::filesystem::create_directories(At("elsewhere"));
  std::filesystem::create_directory_symlink(At("elsewhere"), At("out/link"));
  HeldDirectory link;
  // The link leads to a real directory and is refused all the same, leaving `link` without a
  // descriptor.
  EXPECT_EQ(HoldRealDirectory(At("out/link"), link), kIoPathNotFound);
  EXPECT_EQ(link.fd, -1);

  HeldDirectory held;
  ASSERT_EQ(HoldRealDirectory(At("OUT/Point"), held), kIoOk);
  // The name keeps the spelling of the request, not that of the disk (`out/point`), and gains the
  // separator it lacked.
  EXPECT_EQ(held.name, At("OUT/Point/"));
  EXPECT_NE(held.path, held.name) << "this system names a held directory";
  // The held directory moves to `out/aside` and a link to `elsewhere` takes its old name, so a
  // file created by name would land in `elsewhere`.
  std::filesystem::rename(At("out/point"), At("out/aside"));
  std::filesystem::create_directory_symlink(At("elsewhere"), At("out/point"));
  File file;
  ASSERT_EQ(Create(file, held.path + "0000000C.flo"), kIoOk);
  EXPECT_EQ(Close(file), kIoOk);
  EXPECT_TRUE(std::filesystem::exists(At("out/aside/0000000C.flo")));
  EXPECT_TRUE(std::filesystem::is_empty(At("elsewhere")));

  // The open is made through the /proc path, yet the noted failure shows the name the directory
  // was held by.
  EXPECT_EQ(OpenRead(file, held.path + "missing"), kIoFileNotFound);
  EXPECT_EQ(LastIoFailure().path, At("OUT/Point/missing"));
  // Copied first, since the assignment that releases the directory also empties `held.path`.
  const std::string path = held.path;
  held = HeldDirectory{};
  // With the descriptor closed, its /proc entry is gone, so the directory itself is now missing
  // rather than the file. The alias is gone as well, and the path is reported as given.
  EXPECT_EQ(OpenRead(file, path + "missing"), kIoPathNotFound);
  EXPECT_EQ(LastIoFailure().path, path + "missing") << "the name goes with the directory";
}

}  // namespace
}  // namespace platform
