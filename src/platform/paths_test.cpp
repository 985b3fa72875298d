// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch.h"

namespace platform {
namespace {

// Checks the path functions first on plain text and on the running executable, then against real
// entries in a scratch directory whose names differ in case. The later tests create their entries
// in one spelling and ask for them in another, comparing the answer with the spelling on disk.
// Tests of relative names change the current directory, which the whole process shares, and change
// it back at their end.
TEST(Paths, BackslashReadsAsSeparator) {
  EXPECT_EQ(NormalizeSeparators("C:\\FIDO\\NODELIST\\"), "C:/FIDO/NODELIST/");
  EXPECT_TRUE(EndsWithSeparator("nodelist/"));
  EXPECT_TRUE(EndsWithSeparator("nodelist\\"));
  EXPECT_FALSE(EndsWithSeparator("nodelist"));
  EXPECT_FALSE(EndsWithSeparator(""));
}

TEST(Paths, SplitsDirectoryAndName) {
  struct Case {
    const char* name;
    const char* directory;
    const char* file;
  };
  // The separator stays with the directory in the form it was written, and a name that ends in one
  // has an empty file part.
  const Case cases[] = {
      {"/var/fido/NODELIST.184", "/var/fido/", "NODELIST.184"},
      {"NODELIST.184", "", "NODELIST.184"},
      {"nodelist\\NODELIST.184", "nodelist\\", "NODELIST.184"},
      {"dir/", "dir/", ""},
      {"/", "/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.name), c.directory) << c.name;
    EXPECT_EQ(NamePart(c.name), c.file) << c.name;
  }
}

TEST(Paths, ProgramDirectoryIsTheExecutablesDirectory) {
  const std::string expected =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
  // The argv0 given here names another directory, which shows that /proc/self/exe is preferred to
  // it.
  EXPECT_EQ(ProgramDirectory("somewhere/else/prog"), expected);
}

using ResolveCaseTest = support::ScratchTest;

TEST_F(ResolveCaseTest, AbsolutePathTakesARelativeNameFromTheCurrentDirectory) {
  const std::string saved = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // Asked for again after the change, since the system may spell the directory differently from
  // `dir_`, for example when a symbolic link leads to it.
  const std::string current = std::filesystem::current_path().string();
  EXPECT_EQ(AbsolutePath("moved/NODEDIFF.A52"), current + "/moved/NODEDIFF.A52");
  EXPECT_EQ(AbsolutePath("in\\NODEDIFF.052"), current + "/in/NODEDIFF.052");
  // An absolute name comes back untouched, with its `..` still in place.
  EXPECT_EQ(AbsolutePath("/var/fido/../in/NODEDIFF.052"), "/var/fido/../in/NODEDIFF.052");
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST_F(ResolveCaseTest, FindsEachComponentInAnyCase) {
  std::filesystem::create_directories(At("Fido/NodeList"));
  MakeFile("Fido/NodeList/NODELIST.184");
  EXPECT_EQ(ResolveCase(At("FIDO/nodelist/nodelist.184")), At("Fido/NodeList/NODELIST.184"));
  EXPECT_EQ(ResolveCase(At("fido\\NODELIST\\NodeList.184")), At("Fido/NodeList/NODELIST.184"));
  // A name that does not exist keeps the case as built, below the resolved directories.
  EXPECT_EQ(ResolveCase(At("fido/nodelist/NEW.FILE")), At("Fido/NodeList/NEW.FILE"));
  // The search ends at the first component that is not found, so everything below `missing` keeps
  // its spelling.
  EXPECT_EQ(ResolveCase(At("missing/Fido/x")), At("missing/Fido/x"));
  // A trailing separator stays.
  EXPECT_EQ(ResolveCase(At("fido/")), At("Fido/"));
}

TEST_F(ResolveCaseTest, PrefersTheExactNameThenTheSmallestVariant) {
  MakeFile("nodelist.184", "lower");
  MakeFile("NodeList.184", "mixed");
  MakeFile("NODELIST.184", "upper");
  // The exact name wins although `NODELIST.184` sorts before it.
  EXPECT_EQ(ResolveCase(At("NodeList.184")), At("NodeList.184"));
  // No entry has this exact spelling, so the smallest of the three variants is taken. Capitals
  // sort before small letters in ASCII: `NODELIST.184` comes before `NodeList.184`, and
  // `nodelist.184` is last.
  EXPECT_EQ(ResolveCase(At("nODELIST.184")), At("NODELIST.184"));
}

TEST_F(ResolveCaseTest, WorksRelativeToTheCurrentDirectory) {
  MakeFile("Mixed.Txt");
  const std::string saved = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // With no directory in front, the name is looked up in the current directory; a leading `./` is
  // kept in the answer.
  EXPECT_EQ(ResolveCase("MIXED.TXT"), "Mixed.Txt");
  EXPECT_EQ(ResolveCase("./mixed.txt"), "./Mixed.Txt");
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST_F(ResolveCaseTest, TellsWhenADirectoryOfThePathIsMissing) {
  std::filesystem::create_directories(At("Outbound"));
  MakeFile("plain");
  // Only the directory is asked about, in any case; the file itself does not exist here.
  EXPECT_FALSE(ParentDirectoryMissing(At("OUTBOUND/00010002.FLO")));
  EXPECT_TRUE(ParentDirectoryMissing(At("INBOUND/00010002.FLO")));
  EXPECT_TRUE(ParentDirectoryMissing(At("plain/x")));  // a file where a directory should be
  EXPECT_FALSE(ParentDirectoryMissing("just-a-name"));
}

}  // namespace
}  // namespace platform
