// SPDX-License-Identifier: GPL-2.0-or-later
#include "cfg/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cfg/toml_config.h"
#include "config/layout.h"
#include "config/toml.h"
#include "support/files.h"
#include "support/scratch.h"

namespace cfgtool {
namespace {

// Runs the build, dump and example commands in process, against real files in a scratch directory,
// and checks three things after a call: the exit code, the text caught in a string stream, and the
// files on disk. Commands are given full names through Path, while WriteText and ReadText take the
// bare name, so both sides meet at the same file. The listing from Names shows whether a temporary
// or partial output stayed behind.
class CommandsTest : public support::ScratchTest {
 protected:
  std::string Path(const std::string& name) const { return At(name); }

  void WriteText(const std::string& name, const std::string& text) const { MakeFile(name, text); }
  std::string ReadText(const std::string& name) const { return Contents(name); }
  // The names in the scratch directory, to see that nothing was left behind.
  std::set<std::string> Names() const {
    // A set makes the comparison independent of the order in which the directory is listed.
    const std::vector<std::string> names = support::FilesIn(dir_);
    return std::set<std::string>(names.begin(), names.end());
  }
};

TEST_F(CommandsTest, BuildWritesTheRecordAndDumpBuildsBack) {
  std::ostringstream out;
  ASSERT_EQ(ExampleCommand(out), kExitOk);
  WriteText("example.toml", out.str());

  std::ostringstream err;
  ASSERT_EQ(BuildCommand(Path("example.toml"), Path("dorvane.cfg"), err), kExitOk) << err.str();
  // Warnings go to the same stream without changing the exit code, so only an empty text proves
  // that the example builds without them.
  EXPECT_EQ(err.str(), "");
  std::string record = ReadText("dorvane.cfg");
  ASSERT_EQ(record.size(), config::kRecordSize);
  // The expected bytes come from the same conversion and encoding that the command uses, so this
  // checks that they reach the file unchanged, not that the layout is right.
  config::RecordBytes expected =
      config::EncodeRecord(config::RecordFromToml(ExampleToml(), "example.toml").record);
  EXPECT_EQ(record, std::string(expected.begin(), expected.end()));
  // The record is first written as dorvane.cfg.new; that name must be gone after the rename.
  EXPECT_EQ(Names(), (std::set<std::string>{"dorvane.cfg", "example.toml"}));

  std::ostringstream dumped;
  ASSERT_EQ(DumpCommand(Path("dorvane.cfg"), dumped, err), kExitOk) << err.str();
  WriteText("dumped.toml", dumped.str());
  ASSERT_EQ(BuildCommand(Path("dumped.toml"), Path("again.cfg"), err), kExitOk) << err.str();
  // The records are compared, not the TOML texts, since a dump need not repeat the example's
  // wording.
  EXPECT_EQ(ReadText("again.cfg"), record);
}

TEST_F(CommandsTest, RefusedBuildWritesNothingAndKeepsTheOldRecord) {
  WriteText("old.cfg", "previous record");
  // The bad value stands on the second line, which the ":2:" in the expected message relies on.
  WriteText("bad.toml", "SysopName = \"ok\"\nSectionCount = 20\n");
  std::ostringstream err;
  EXPECT_EQ(BuildCommand(Path("bad.toml"), Path("old.cfg"), err), kExitRefused);
  EXPECT_NE(err.str().find(Path("bad.toml") + ":2: SectionCount: out of range"), std::string::npos)
      << err.str();
  EXPECT_EQ(ReadText("old.cfg"), "previous record");

  // The same refusal with no earlier target: neither new.cfg nor a temporary may appear.
  EXPECT_EQ(BuildCommand(Path("bad.toml"), Path("new.cfg"), err), kExitRefused);
  EXPECT_EQ(Names(), (std::set<std::string>{"bad.toml", "old.cfg"}));
}

TEST_F(CommandsTest, FileFailuresAreReported) {
  std::ostringstream err;
  EXPECT_EQ(BuildCommand(Path("missing.toml"), Path("x.cfg"), err), kExitFile);
  EXPECT_NE(err.str().find("cannot open"), std::string::npos) << err.str();

  WriteText("good.toml", "SectionCount = 0\n");
  // Emptied so that the next search cannot match a message of the call before.
  err.str("");
  EXPECT_EQ(BuildCommand(Path("good.toml"), Path("nodir/x.cfg"), err), kExitFile);
  EXPECT_NE(err.str().find("cannot create"), std::string::npos) << err.str();
  EXPECT_EQ(Names(), (std::set<std::string>{"good.toml"}));

  // A leftover temporary file of an interrupted build is not taken over.
  WriteText("x.cfg.new", "leftover");
  err.str("");
  // x.cfg.new is taken, so CreateBeside goes on to x.cfg.new1 and renames that one to x.cfg.
  EXPECT_EQ(BuildCommand(Path("good.toml"), Path("x.cfg"), err), kExitOk) << err.str();
  EXPECT_EQ(ReadText("x.cfg.new"), "leftover");
  EXPECT_EQ(ReadText("x.cfg").size(), config::kRecordSize);
}

TEST_F(CommandsTest, DumpRefusesAShortRecord) {
  // One byte short of the 7399, so the message must give 7398.
  WriteText("short.cfg", std::string(config::kRecordSize - 1, '\0'));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(DumpCommand(Path("short.cfg"), out, err), kExitRefused);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("7398 bytes"), std::string::npos) << err.str();

  // A longer file is read as the loader reads it: its first 7,399 bytes.
  std::string longer(config::kRecordSize + 10, '\0');
  // The index counts from 0, and 3 is within the section table, so the dump prints it without a
  // complaint.
  longer[1359] = 3;  // SectionCount
  WriteText("long.cfg", longer);
  ASSERT_EQ(DumpCommand(Path("long.cfg"), out, err), kExitOk);
  EXPECT_NE(out.str().find("SectionCount = 3\n"), std::string::npos) << out.str();
}

// The tool's file names arrive in UTF-8; inside they are CP437 like the record's, so a name
// that code page 437 cannot hold is refused by name, and one that it can is the file on disk.
TEST_F(CommandsTest, FileNamesOutsideCodePage437AreRefusedByName) {
  std::ostringstream example;
  ASSERT_EQ(ExampleCommand(example), kExitOk);
  WriteText("caf\u00E9.toml", example.str());
  std::ostringstream err;
  ASSERT_EQ(BuildCommand(Path("caf\u00E9.toml"), Path("\u00FC.cfg"), err), kExitOk) << err.str();
  EXPECT_EQ(ReadText("\u00FC.cfg").size(), config::kRecordSize);

  // The target is converted first and passes, so the failure comes from reading the TOML: "cannot
  // open".
  EXPECT_EQ(BuildCommand(Path("\u0436.toml"), Path("x.cfg"), err), kExitFile);
  // Here the target itself fails, before the TOML is read: "cannot create".
  EXPECT_EQ(BuildCommand(Path("caf\u00E9.toml"), Path("\u0436.cfg"), err), kExitFile);
  // The stream was not emptied since the successful build, so the exact match also proves that the
  // build wrote nothing to it.
  EXPECT_EQ(err.str(), "dorvane-cfg: cannot open " + Path("\u0436.toml") +
                           ": the name holds a character that code page 437 does not have\n"
                           "dorvane-cfg: cannot create " +
                           Path("\u0436.cfg") +
                           ": the name holds a character that code page 437 does not have\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"caf\u00E9.toml", "\u00FC.cfg"}));
}

}  // namespace
}  // namespace cfgtool
