// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/layout.h"
#include "config/toml.h"
#include "platform/console.h"
#include "report/report.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace config {
namespace {

namespace fs = std::filesystem;

// Writes configuration files into a scratch directory, loads them through LoadConfiguration and
// keeps what came of it: the exit code is answered by Load, the printed text lies in console_ and
// the loaded record in config_. A load that stops leaves config_ as it was, so a test that looks
// at it after a stop has to know its earlier value.
class LoadConfigurationTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    fs::create_directories(At("prog"));
    // Keeps its trailing separator, because DefaultPlaces puts the file name straight behind the
    // directory.
    programDirectory_ = At("prog/");
    // Sends console output to console_, where the tests compare it.
    platform::SetConsoleForTest(&console_, false);
  }
  // Takes the pointer to console_ back while the fixture still exists; it would dangle once the
  // member is destroyed.
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }

  std::string Path(const std::string& name) const { return At(name); }

  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    // Built from an iterator range, so the NUL bytes that fill much of a record do not end the
    // string.
    MakeFile(name, std::string(bytes.begin(), bytes.end()));
  }

  // `size` cuts the encoded record short or lengthens it: kRecordSize - 1 drops the last byte, and
  // kRecordSize + 1 adds one 0xEE behind the record.
  void WriteRecord(const std::string& name, const ConfigRecord& record,
                   std::size_t size = kRecordSize) const {
    RecordBytes bytes = EncodeRecord(record);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    data.resize(size, 0xEE);
    WriteBytes(name, data);
  }

  // A record that differs from the default only in the sysop's name, which lets a test tell which
  // of several files was loaded.
  static ConfigRecord Named(const std::string& sysop) {
    ConfigRecord record;
    record.SysopName = sysop;
    return record;
  }

  // The exit code of the stop, or -1 when the load returned.
  int Load(const std::vector<std::string>& places) {
    // Emptied for each load, so console_ holds the messages of the latest one alone.
    console_.clear();
    // The assignment takes place only when LoadConfiguration returns; a stop leaves the lambda
    // before it.
    return support::StopCode([&] { config_ = LoadConfiguration(log_, places); });
  }
  // Loads with a single place, as when an option names the file, so no other place is tried after
  // it.
  int LoadNamed(const std::string& name) { return Load({Path(name)}); }

  std::string console_;
  ConfigRecord config_;
  report::Log log_;
  std::string programDirectory_;
};

// DefaultPlaces only builds the list and does not look at the disk, so the paths here need not
// exist. The environment's file takes the place of both system entries, which is why "/sys/"
// appears in no expected list.
TEST(DefaultPlaces, ProgramDirectoryThenTheEnvironmentOrTheSystemDirectory) {
  EXPECT_EQ(DefaultPlaces("/usr/bin/", "", kSystemDirectory, false),
            (std::vector<std::string>{"/usr/bin/dorvane.cfg", "/etc/ftn/dorvane.toml",
                                      "/etc/ftn/dorvane.cfg"}));
  // A file chosen through the environment is not passed over for the system's.
  EXPECT_EQ(DefaultPlaces("/usr/bin/", "/home/ftn/my.toml", "/sys/", false),
            (std::vector<std::string>{"/usr/bin/dorvane.cfg", "/home/ftn/my.toml"}));
  // An installed build passes over a system directory of programs, and only such a one.
  EXPECT_EQ(DefaultPlaces("/usr/bin/", "", kSystemDirectory, true),
            (std::vector<std::string>{"/etc/ftn/dorvane.toml", "/etc/ftn/dorvane.cfg"}));
  // Here the flag is set but the program directory is no system directory of programs, so its
  // dorvane.cfg stays first in the list.
  EXPECT_EQ(DefaultPlaces("/opt/ftn/", "/home/ftn/my.toml", kSystemDirectory, true),
            (std::vector<std::string>{"/opt/ftn/dorvane.cfg", "/home/ftn/my.toml"}));
}

// The first place that holds a file is loaded; missing places are passed over; a place that is
// there but cannot be opened stops the search, and the stop names every place tried.
TEST_F(LoadConfigurationTest, TheFirstPlaceThatHoldsAFileIsLoaded) {
  // a.cfg is never written. Both b.cfg and c.cfg could be loaded, so the name "b" shows that the
  // search ends at the first file found.
  WriteRecord("b.cfg", Named("b"));
  WriteRecord("c.cfg", Named("c"));
  EXPECT_EQ(Load({Path("a.cfg"), Path("b.cfg"), Path("c.cfg")}), -1);
  EXPECT_EQ(config_.SysopName, "b");
  // Passing over a missing place prints nothing when a later one is loaded.
  EXPECT_EQ(console_, "");

  // A directory is found by the lookup but is no regular file, so it reads as kCannotOpen and ends
  // the search. c.cfg is valid, yet it is neither loaded nor named in the message.
  fs::create_directory(At("dir.cfg"));
  EXPECT_EQ(Load({Path("a.cfg"), Path("dir.cfg"), Path("c.cfg")}), 2);
  EXPECT_EQ(console_, "? FATAL ERROR: Configuration file not found.\nTried: " + Path("a.cfg") +
                          " (No such file or directory), " + Path("dir.cfg") +
                          " (cannot be opened: Is a directory)\n");

  // Neither the files nor the directory etc exist, and both cases give the same reason. The last
  // argument is left to the build's default; the scratch program directory is expected in the list
  // with either value.
  EXPECT_EQ(Load(DefaultPlaces(programDirectory_, "", At("etc/"))), 2);
  EXPECT_EQ(console_, "? FATAL ERROR: Configuration file not found.\nTried: " +
                          Path("prog/dorvane.cfg") + " (No such file or directory), " +
                          Path("etc/dorvane.toml") + " (No such file or directory), " +
                          Path("etc/dorvane.cfg") + " (No such file or directory)\n");
}

TEST_F(LoadConfigurationTest, RelativeNameIsTakenFromTheCurrentDirectory) {
  WriteRecord("rel.cfg", Named("relative"));
  // The current directory belongs to the whole process, so it is put back right after the load,
  // before the expectations, and later tests do not run in the scratch directory.
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  int code = Load({"rel.cfg"});
  fs::current_path(before);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(config_.SysopName, "relative");
}

TEST_F(LoadConfigurationTest, FileSizeDecidesCorruption) {
  ConfigRecord record = Named("sized");
  record.LogEnabled = true;
  // One byte short, 7,398 in all. The flag set in the file would show in config_ if a partly read
  // record were handed on.
  WriteRecord("short.cfg", record, kRecordSize - 1);
  WriteBytes("empty.cfg", {});

  EXPECT_EQ(LoadNamed("short.cfg"), 100);
  EXPECT_FALSE(config_.LogEnabled);
  EXPECT_EQ(LoadNamed("empty.cfg"), 100);
  config_.LogEnabled = false;
  record.LogEnabled = false;
  // The reader asks for kRecordSize bytes and no more, so the extra byte behind the record is
  // ignored and the load succeeds.
  WriteRecord("long.cfg", record, kRecordSize + 1);
  EXPECT_EQ(LoadNamed("long.cfg"), -1);
  EXPECT_EQ(config_.SysopName, "sized");
}

TEST_F(LoadConfigurationTest, CountsBeyondTheTablesAreCorrupt) {
  struct Case {
    std::uint8_t sections;
    std::uint8_t forwards;
    int code;
  };
  // The tables hold 13 sections and 100 forwards, so the first row is the largest record accepted.
  // The next two go one beyond in one count while the other stays at zero, so each limit is tested
  // by itself.
  const Case cases[] = {
      {13, 100, -1}, {14, 0, 100}, {0, 101, 100}, {255, 255, 100}, {0, 0, -1},
  };
  for (const Case& c : cases) {
    ConfigRecord record;
    record.SectionCount = c.sections;
    record.ForwardCount = c.forwards;
    record.SysopName = "counted";
    WriteRecord("counts.cfg", record);
    // Reset for each row: a stop does not touch config_, so the name loaded by the first row would
    // otherwise still be there when a refused row expects an empty one.
    config_ = ConfigRecord{};
    EXPECT_EQ(LoadNamed("counts.cfg"), c.code)
        << int(c.sections) << " sections, " << int(c.forwards) << " forwards";
    EXPECT_EQ(config_.SysopName, c.code == -1 ? "counted" : "");
  }
}

TEST_F(LoadConfigurationTest, DirectoriesAreNormalised) {
  ConfigRecord record;
  record.NodeListPath = "C:\\NODELIST";
  // Already ends in a separator, which is turned into '/' and not doubled.
  record.NodeDiffPath = "diff\\";
  // A colon does not count as a separator, so "C:" becomes "C:/".
  record.NetmailPath = "C:";
  // An empty directory must stay empty; with a separator added it would name the root directory.
  record.MoveDiffPath = "";
  record.FlagPath = std::string(39, 'f') + "g";  // 40 characters, no room for the separator
  record.LogFile = "C:\\LOGS";
  record.ForwardTemplate = "tpl\\forward.txt";
  record.FreezeSemaphore = "sem\\freeze";
  // This field and the next two are not paths to normalise: "\x" may be a switch of the compiler,
  // and a backslash in a signature or a name is part of the value.
  record.CompilerCommand = "fc.exe \\x";
  record.ArchiverSignature[0] = "\\1";
  record.SysopName = "A\\B";
  WriteRecord("paths.cfg", record);

  // An ASSERT, because after a stop the checks below would look at a record that was not loaded.
  ASSERT_EQ(LoadNamed("paths.cfg"), -1);
  const ConfigRecord& got = config_;
  EXPECT_EQ(got.NodeListPath, "C:/NODELIST/");
  EXPECT_EQ(got.NodeDiffPath, "diff/");
  EXPECT_EQ(got.NetmailPath, "C:/");
  EXPECT_EQ(got.MoveDiffPath, "");
  EXPECT_EQ(got.FlagPath, std::string(39, 'f') + "g/");
  EXPECT_EQ(got.LogFile, "C:/LOGS");  // a file name, never completed with a separator
  EXPECT_EQ(got.ForwardTemplate, "tpl/forward.txt");
  EXPECT_EQ(got.FreezeSemaphore, "sem/freeze");
  EXPECT_EQ(got.CompilerCommand, "fc.exe \\x");
  EXPECT_EQ(got.ArchiverSignature[0], "\\1");
  EXPECT_EQ(got.SysopName, "A\\B");
}

// A .toml file gives the record that dorvane-cfg build writes from it, with the safe defaults
// of the keys left out; an explicit count still wins over the tables.
TEST_F(LoadConfigurationTest, TomlGivesTheRecordThatBuildWrites) {
  // Four backslashes in the C++ literal are two in the TOML text, which escapes one, so the
  // configured value is C:\NODELIST.
  const std::string text =
      "SysopName = \"Jürgen\"\n"
      "NodeListPath = \"C:\\\\NODELIST\"\n"
      "[[Section]]\nNodeList = \"NODELIST\"\nNodeDiff = \"NODEDIFF\"\n"
      "[[Section]]\nNodeList = \"POINTS\"\nNodeDiff = \"PNTDIFF\"\n"
      "[[Forward]]\nName = \"Hub\"\nAddress = \"2:280/1\"\n";
  MakeFile("conf.toml", text);
  // The same text under an upper-case extension; read as a binary record it would be refused as
  // corrupt.
  MakeFile("UPPER.TOML", text);
  // ReadToml uses the same function. Writing its result as a binary file and loading both forms
  // shows that a value survives the encoding as well as the direct way.
  const TomlResult built = RecordFromToml(text, "conf.toml");
  ASSERT_TRUE(built.errors.empty());
  WriteRecord("conf.cfg", built.record);

  ASSERT_EQ(LoadNamed("conf.cfg"), -1);
  // A copy, since the next load overwrites config_.
  const ConfigRecord fromRecord = config_;
  ASSERT_EQ(LoadNamed("conf.toml"), -1) << console_;
  EXPECT_EQ(config_, fromRecord);
  EXPECT_EQ(console_, "");
  // The two UTF-8 bytes of the u with diaeresis become the single byte 0x81, its place in DOS code
  // page 437.
  EXPECT_EQ(config_.SysopName, "J\x81rgen");
  EXPECT_EQ(config_.NodeListPath, "C:/NODELIST/");
  // The text names none of the keys checked from here to LogChanges, so these are the defaults.
  EXPECT_TRUE(config_.CheckCrc);
  EXPECT_TRUE(config_.LogEnabled);
  EXPECT_FALSE(config_.UseBusyFlag);
  // Carried through the record's extension block, which the default alone brings in.
  EXPECT_EQ(config_.StaleAfterDays, 14);
  EXPECT_EQ(config_.FreezeWaitSeconds, 600);
  EXPECT_TRUE(config_.LogChanges);
  // No count is given in the text, so both follow from the number of tables: two [[Section]] and
  // one [[Forward]].
  EXPECT_EQ(config_.SectionCount, 2);
  EXPECT_EQ(config_.ForwardCount, 1);
  ASSERT_EQ(LoadNamed("UPPER.TOML"), -1);
  EXPECT_EQ(config_, fromRecord);

  // The new keys replace everything before the first [[Section]]. They have to stand there, since
  // in TOML a key behind a table header belongs to that table.
  MakeFile("explicit.toml",
           "SectionCount = 1\nCheckCrc = false\nLogEnabled = false\nStaleAfterDays = 0\n"
           "FreezeWaitSeconds = 0\nLogChanges = false\n" +
               text.substr(text.find("[[Section]]")));
  ASSERT_EQ(LoadNamed("explicit.toml"), -1);
  // Two section tables follow, but the count of 1 given in the text wins; ForwardCount is not
  // given and still comes from its table.
  EXPECT_EQ(config_.SectionCount, 1);
  EXPECT_EQ(config_.ForwardCount, 1);
  EXPECT_FALSE(config_.CheckCrc);
  EXPECT_FALSE(config_.LogEnabled);
  // A zero that is written out must not be mistaken for a key left out, which would give 14.
  EXPECT_EQ(config_.StaleAfterDays, 0);
  EXPECT_EQ(config_.FreezeWaitSeconds, 0);
  EXPECT_FALSE(config_.LogChanges);
}

// A refused value stops the load with exit code 100 and every refusal on a line of its own;
// a doubtful one is shown as a warning and the load goes on.
TEST_F(LoadConfigurationTest, TomlRefusalsStopWithFileLineAndReason) {
  MakeFile("bad.toml", "CheckCrc = \"yes\"\nSysopName = \"ok\"\nSectionCount = 14\n");
  EXPECT_EQ(LoadNamed("bad.toml"), 100);
  EXPECT_EQ(console_, "? FATAL ERROR: Configuration file corrupt.\n" + Path("bad.toml") +
                          ":1: CheckCrc: wrong type: expected a boolean (true or false), found a "
                          "string\n" +
                          Path("bad.toml") +
                          ":3: SectionCount: out of range: 14, allowed 0 to 13\n");

  MakeFile("syntax.toml", "SysopName = \"unterminated\n");
  EXPECT_EQ(LoadNamed("syntax.toml"), 100);
  EXPECT_NE(console_.find("\n" + Path("syntax.toml") + ":1:"), std::string::npos) << console_;

  // The count exceeds the single table given. That only raises a warning, and the count of 2 is
  // kept with an empty second section.
  MakeFile("doubt.toml", "SysopName = \"x\"\nSectionCount = 2\n[[Section]]\nNodeList = \"A\"\n");
  EXPECT_EQ(LoadNamed("doubt.toml"), -1);
  EXPECT_EQ(console_, "! WARNING: " + Path("doubt.toml") +
                          ":2: SectionCount: 2 entries counted but 1 [[Section]] tables given; "
                          "the others are empty\n");
  EXPECT_EQ(config_.SectionCount, 2);
}

// A text file is a configuration up to 16 MiB; a larger one is refused before it is parsed.
TEST_F(LoadConfigurationTest, ATomlFileBeyondSixteenMebibytesIsRefused) {
  // Ends in '#', so the filler that follows is one long comment and the text stays valid TOML at
  // any size.
  const std::string head = "SysopName = \"ok\"\n#";
  // Head, filler and the closing newline add up to exactly 16 * 1024 * 1024 = 16,777,216 bytes,
  // the largest size accepted.
  const std::string largest = head + std::string((16u << 20) - head.size() - 1, 'x') + "\n";
  MakeFile("largest.toml", largest);
  EXPECT_EQ(LoadNamed("largest.toml"), -1) << console_;
  EXPECT_EQ(config_.SysopName, "ok");

  // One byte over the limit. The refusal concerns the file as a whole, so the expected message has
  // no line number.
  MakeFile("larger.toml", largest + "\n");
  EXPECT_EQ(LoadNamed("larger.toml"), 100);
  EXPECT_EQ(console_, "? FATAL ERROR: Configuration file corrupt.\n" + Path("larger.toml") +
                          ": too large to be a configuration\n");
}

// Base names that would lead out of the section's directories or widen its patterns are
// refused in either form; the sections beyond SectionCount are not worked on and not judged.
TEST_F(LoadConfigurationTest, SectionNamesAreBaseNames) {
  // The TOML itself is accepted; the names are judged afterwards on the finished record. The
  // messages therefore give the section, counted from 1, and no line of the file.
  MakeFile("sections.toml",
           "[[Section]]\nNodeList = \"NODELIST\"\nNodeDiff = \"NODEDIFF\"\n"
           "[[Section]]\nNodeList = \"../NODELIST\"\nNodeDiff = \"N*\"\n");
  EXPECT_EQ(LoadNamed("sections.toml"), 100);
  EXPECT_EQ(console_, "? FATAL ERROR: Configuration file corrupt.\n" + Path("sections.toml") +
                          ": Section[2].NodeList: \"../NODELIST\" is no base name: it holds "
                          "a separator or a wildcard\n" +
                          Path("sections.toml") +
                          ": Section[2].NodeDiff: \"N*\" is no base name: it holds a separator "
                          "or a wildcard\n");

  ConfigRecord record = Named("binary");
  record.SectionCount = 1;
  record.SectionNodeList[0] = "NODELIST";
  // A backslash counts as a separator too. Section names are not among the paths that are
  // normalised, so it appears unchanged in the message.
  record.SectionNodeDiff[0] = "IN\\NODEDIFF";
  // Holds a wildcard, but SectionCount is 1, so this second entry lies beyond the sections that
  // are checked.
  record.SectionNodeDiff[1] = "NOT?WORKED";
  WriteRecord("sections.cfg", record);
  EXPECT_EQ(LoadNamed("sections.cfg"), 100);
  EXPECT_NE(console_.find("Section[1].NodeDiff: \"IN\\NODEDIFF\" is no base name"),
            std::string::npos)
      << console_;
  // Corrects only the entry that is judged. The load then succeeds although the second entry still
  // holds its '?'.
  record.SectionNodeDiff[0] = "NODEDIFF";
  WriteRecord("sections.cfg", record);
  EXPECT_EQ(LoadNamed("sections.cfg"), -1) << console_;
  EXPECT_EQ(config_.SectionNodeDiff[0], "NODEDIFF");
}

}  // namespace
}  // namespace config
