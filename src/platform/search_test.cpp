// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "support/scratch.h"

namespace platform {
namespace {

using FindFilesTest = support::ScratchTest;

std::vector<std::string> Names(const std::vector<FoundFile>& found) {
  std::vector<std::string> names;
  for (const FoundFile& file : found) {
    names.push_back(file.name);
  }
  return names;
}

TEST_F(FindFilesTest, RegularFilesMatchingThePatternInFoldedOrder) {
  MakeFile("nodelist.191");
  MakeFile("NODELIST.184");
  MakeFile("NodeList.5");
  MakeFile("NODELIST");
  MakeFile("NODELIST.184.bak");
  MakeFile("NODEDIFF.191");
  std::filesystem::create_directories(At("NODELIST.200"));
  std::filesystem::create_symlink(At("NODELIST.184"), At("nodelist.198"));
  std::filesystem::create_symlink(At("nowhere"), At("NODELIST.199"));
  EXPECT_EQ(Names(FindFiles(At("NODELIST.???"))),
            (std::vector<std::string>{"NODELIST", "NODELIST.184", "nodelist.191", "nodelist.198",
                                      "NodeList.5"}));
}

TEST_F(FindFilesTest, NamesDifferingOnlyInCaseComeInRawOrder) {
  MakeFile("b.tic");
  MakeFile("a.TIC");
  MakeFile("A.tic");
  MakeFile("a.tic");
  EXPECT_EQ(Names(FindFiles(At("*.tic"))),
            (std::vector<std::string>{"A.tic", "a.TIC", "a.tic", "b.tic"}));
}

TEST_F(FindFilesTest, ResolvesTheDirectoryAndGivesTimeAndSize) {
  std::filesystem::create_directories(At("Inbound"));
  MakeFile("Inbound/NODEDIFF.A52", "12345");
  MakeFile("Inbound/nodediff.052", "");
  const std::uint32_t stamp = PackDosTime({1994, 2, 21, 0, 4, 5, 6, 0});
  ASSERT_EQ(SetFileTime(At("Inbound/NODEDIFF.A52"), stamp), kIoOk);
  const std::vector<FoundFile> found = FindFiles(At("INBOUND\\nodediff.?52"));
  ASSERT_EQ(Names(found), (std::vector<std::string>{"nodediff.052", "NODEDIFF.A52"}));
  EXPECT_EQ(found[1].size, 5u);
  EXPECT_EQ(found[1].time, stamp);
}

TEST_F(FindFilesTest, AMissingDirectoryFindsNothing) {
  EXPECT_TRUE(FindFiles(At("missing/*.*")).empty());
  EXPECT_TRUE(FindFiles(At("*.*")).empty());
}

// Names are CP437 inside the program and UTF-8 on disk: a search gives the CP437 name, matches
// its wildcards one character to a character, and passes over a name with no CP437 form (or
// none that is UTF-8 at all).
TEST_F(FindFilesTest, NamesOnDiskAreUtf8AndComeBackInCp437) {
  std::filesystem::create_directories(At("nl\u00E9\u256C"));
  MakeFile("nl\u00E9\u256C/NODELIST.\u00FC12");
  MakeFile("nl\u00E9\u256C/NODELIST.045");
  MakeFile("nl\u00E9\u256C/NODELIST.\u0436\u0436\u0436");
  MakeFile("nl\u00E9\u256C/NODELIST.\x82\x82\x82");
  EXPECT_EQ(Names(FindFiles(At("NL\x82\xCE/NODELIST.???"))),
            (std::vector<std::string>{"NODELIST.045",
                                      "NODELIST.\x81"
                                      "12"}));
  File file;
  ASSERT_EQ(OpenRead(file, At("nl\x82\xCE/nodelist.\x81"
                              "12")),
            0);
  // The open file's name is the program's, in CP437, with the case it has on disk.
  EXPECT_EQ(file.path, At("nl\x82\xCE/NODELIST.\x81"
                          "12"));
  EXPECT_EQ(Close(file), kIoOk);
  EXPECT_EQ(ResolveCase(At("NL\x82\xCE")), At("nl\x82\xCE"));
}

}  // namespace
}  // namespace platform
