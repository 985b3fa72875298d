// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "state/run.h"
#include "support/files.h"
#include "support/log.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace locate {
namespace {

namespace fs = std::filesystem;
using support::MaskedLog;
using support::ReadFile;
using support::WriteFile;

// Checks signature decoding by itself, then whole unpacks in a scratch tree where small shell
// scripts mostly play the unpacker. The fixture points NodeDiffPath at "in" and puts "bin" first
// on PATH. A test writes a script into "bin", names it in an archiver entry, puts a packed file
// into "in" and calls Unpack, which turns a fatal stop into its exit code. What happened is then
// read from the captured console, the log, the files left in "in" and the fields of the run. One
// run serves a whole test, so state from an earlier unpack carries over to the next unless the
// test resets it.
struct DecodeCase {
  const char* text;
  std::vector<std::uint8_t> bytes;
};

// A pair gives 16 times its first digit plus its second: "60EA" gives 6 * 16 + 0 = 96 and 14 * 16
// + 10 = 234. "G0" gives 15 * 16 + 0 = 240, since G is no digit and counts as 15.
TEST(DecodeSignature, PairsOfHexCharactersFromTheLeft) {
  const DecodeCase cases[] = {
      {"1A", {26}},  {"60EA", {96, 234}}, {"504B0304", {80, 75, 3, 4}},
      {"1a", {31}},  // a lower-case letter counts as 15
      {"G0", {240}}, {"ZZ", {255}},       {"", {}},
      {"ABC", {}},  // odd length
      {"0", {}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeSignature(c.text), c.bytes) << c.text;
  }
}

// A scratch tree with a NodeDiff directory, a bin directory put first on PATH and the console
// and log captured.
class UnpackTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    root = scratch_.root;
    fs::create_directories(root / "in");
    fs::create_directories(root / "bin");
    // The closing slash belongs to the value: the unpacking code joins NodeDiffPath and a file
    // name by plain concatenation.
    run.config.NodeDiffPath = (root / "in").string() + "/";
    run.sectionDiffName = "NODEDIFF";
    run.log.enabled = true;
    ASSERT_EQ(platform::Create(run.log.file, (root / "test.log").string()), platform::kIoOk);
    const char* path = std::getenv("PATH");
    // Copied into a string, because the setenv that follows may invalidate the pointer getenv
    // gave; an unset PATH is kept as empty text.
    savedPath = path ? path : "";
    ::setenv("PATH", ((root / "bin").string() + ":" + savedPath).c_str(), 1);
    platform::SetConsoleForTest(&console, false);
  }
  void TearDown() override {
    // The console capture holds the address of a fixture member, so it is taken back before the
    // fixture is destroyed.
    platform::SetConsoleForTest(nullptr, false);
    ::setenv("PATH", savedPath.c_str(), 1);
    (void)platform::Close(run.log.file);
  }

  // An unpacker that records its arguments, one a line, in bin/NAME.args and ends with `code`.
  void AddRecordingUnpacker(const std::string& name, int code = 0) {
    fs::path script = root / "bin" / name;
    // The script's $0 carries the directory it was started from, so the record lands beside it in
    // bin. It extracts nothing: with code 0 the run still counts the archive as unpacked, though
    // no member is taken.
    WriteFile(script,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit " +
                  std::to_string(code) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  // `number` counts from 1, as RecognizingArchiver answers, while the configuration arrays count
  // from 0. An entry stays set until it is set again.
  void SetEntry(std::size_t number, const std::string& name, const std::string& signature,
                std::int16_t offset, const std::string& switches = "-o") {
    run.config.ArchiverName[number - 1] = name;
    run.config.ArchiverSignature[number - 1] = signature;
    run.config.ArchiverOffset[number - 1] = offset;
    run.config.ArchiverSwitches[number - 1] = switches;
  }
  std::vector<std::string> Arguments(const std::string& unpacker) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(root / "bin" / (unpacker + ".args")));
    // One line is one argument, so a path with a blank in it stays whole here and switches that
    // were split show up as separate lines.
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  // Runs UnpackNodeDiff and answers the exit code of a stop, or -1 when it returned.
  int Unpack(const std::string& name) {
    return support::StopCode([&] { UnpackNodeDiff(run, name); });
  }

  fs::path root;
  std::string savedPath;
  std::string console;
  state::Run run;
};

struct RecognitionCase {
  const char* what;
  std::string bytes;
  // Entries 1 and 2: name, signature, offset.
  const char* name1;
  const char* signature1;
  // Zero or more counts from the start of the file; a negative value counts back from its end.
  std::int16_t offset1;
  const char* name2;
  const char* signature2;
  std::int16_t offset2;
  int expected;  // entry used, 0 for none
};

TEST_F(UnpackTest, RecognisesTheFirstEntryInUseWhoseSignatureIsInPlace) {
  // 4 + 19 = 23 bytes. The case at offset 22 needs two bytes, and 22 + 2 = 24 is past the end, so
  // it is refused although byte 22, an 'e' (65 in hexadecimal), equals the signature's first byte.
  const std::string zip = std::string("PK\x03\x04", 4) + "rest of the archive";
  // For the negative offsets, a file of 6 bytes with -4 is compared from position 2, while one of
  // 3 bytes gives 3 - 4 = -1 and is refused before any seek. An entry with an empty name or
  // signature is not in use, which is how most cases switch the second one off.
  const RecognitionCase cases[] = {
      {"signature at the start", zip, "one", "504B0304", 0, "two", "", 0, 1},
      {"signature further in", zip, "one", "7265", 4, "two", "", 0, 1},
      {"negative offset counts from the end", std::string("xx\x01\x02\x03\x04", 6), "one",
       "01020304", -4, "two", "", 0, 1},
      {"file shorter than a negative offset", std::string("\x02\x03\x04", 3), "one", "01020304", -4,
       "two", "", 0, 0},
      {"signature beyond the end", zip, "one", "6578", 22, "two", "", 0, 0},
      {"lower-case text decodes to 31", "\x1Fzz", "one", "1a", 0, "two", "1A", 0, 1},
      {"lower-case text is not 26", "\x1Azz", "one", "1a", 0, "two", "1A", 0, 2},
      {"empty name is passed over", zip, "", "504B0304", 0, "two", "504B0304", 0, 2},
      {"the lower-numbered of two equal entries", zip, "one", "504B", 0, "two", "504B", 0, 1},
      {"odd-length signature never matches", zip, "one", "504B030", 0, "two", "", 0, 0},
      {"odd-length signature leaves the next entry", zip, "one", "5", 0, "two", "50", 0, 2},
      {"different bytes", zip, "one", "504B0305", 0, "two", "", 0, 0},
      {"signature longer than eight bytes", "0123456789ab", "one", "30313233343536373839", 0, "two",
       "", 0, 1},
      {"long signature differing in its last byte", "0123456789ab", "one", "30313233343536373830",
       0, "two", "", 0, 0},
  };
  AddRecordingUnpacker("one");
  AddRecordingUnpacker("two");
  for (const RecognitionCase& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    // An unpack sets this but an unrecognised file does not clear it, so a value left by the case
    // before would spoil the check below.
    run.diffUnpacked = false;
    // A record left by an earlier case would look like a start of that unpacker. Removing a file
    // that is not there is no error.
    fs::remove(root / "bin" / "one.args");
    fs::remove(root / "bin" / "two.args");
    WriteFile(root / "in" / "NODEDIFF.A52", c.bytes);
    SetEntry(1, c.name1, c.signature1, c.offset1);
    SetEntry(2, c.name2, c.signature2, c.offset2);
    // Returning is right for both outcomes: a file that no entry recognises is reported and passed
    // over, not a stop.
    EXPECT_EQ(Unpack("NODEDIFF.A52"), -1);
    // The extension is taken before recognition starts, so it is set even when no archiver fits.
    EXPECT_EQ(run.packedExtension, "A52");
    if (c.expected == 0) {
      // The console shows the CP437 byte FA as the UTF-8 pair C2 B7; the log keeps the single
      // byte.
      EXPECT_EQ(console,
                "   Packed NodeDiff detected \xC2\xB7 NODEDIFF.A52 Archiver not recognized.\n");
      EXPECT_FALSE(run.diffUnpacked);
      EXPECT_FALSE(fs::exists(root / "bin" / "one.args"));
      EXPECT_FALSE(fs::exists(root / "bin" / "two.args"));
    } else {
      const std::string used = c.expected == 1 ? "one" : "two";
      const std::string other = c.expected == 1 ? "two" : "one";
      // The line with the unpacker's name is ended before the program starts, so "Done." stands on
      // a line of its own.
      EXPECT_EQ(console, "   Packed NodeDiff detected \xC2\xB7 NODEDIFF.A52 unpacking with " +
                             used + " .. \nDone.\n");
      EXPECT_TRUE(run.diffUnpacked);
      EXPECT_TRUE(fs::exists(root / "bin" / (used + ".args")));
      EXPECT_FALSE(fs::exists(root / "bin" / (other + ".args")));
    }
  }
  // The unrecognised cases log a line with the warning mark, yet that alone must not raise the
  // log's warning flag.
  EXPECT_FALSE(run.log.warningFlag);
}

TEST_F(UnpackTest, LogsRecognitionAndItsAbsence) {
  AddRecordingUnpacker("UNZIP.EXE");
  SetEntry(1, "UNZIP.EXE", "504B0304", 0);
  WriteFile(root / "in" / "NODEDIFF.A52", "not an archive");
  WriteFile(root / "in" / "NODEDIFF.Z52", std::string("PK\x03\x04", 4));
  EXPECT_EQ(Unpack("NODEDIFF.A52"), -1);
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), -1);
  EXPECT_EQ(run.packedExtension, "Z52");
  // The unrecognised line carries three blanks of its own after the two that follow the time; the
  // line for a recognised file has only those two.
  const std::vector<std::string> expected = {
      "! hh:mm:ss     Packed NodeDiff detected \xFA NODEDIFF.A52 Archiver not recognized.",
      "~ hh:mm:ss  Packed NodeDiff detected \xFA NODEDIFF.Z52 unpacking with UNZIP.EXE",
  };
  EXPECT_EQ(MaskedLog(root / "test.log"), expected);
}

TEST_F(UnpackTest, UnpackerGetsSwitchesPackedFileAndDirectoryAsSeparateArguments) {
  // The blank in the directory name shows whether a path reaches the unpacker as one argument.
  fs::create_directories(root / "in box");
  run.config.NodeDiffPath = (root / "in box").string() + "/";
  AddRecordingUnpacker("unpack");
  // Two blanks between the switches must give two arguments, with no empty one in between.
  SetEntry(1, "unpack", "504B0304", 0, "-o  -qq");
  WriteFile(root / "in box" / "NODEDIFF.Z52", std::string("PK\x03\x04", 4));
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), -1);
  const std::string directory = (root / "in box").string() + "/";
  // The unpacker writes into a private directory of the run inside the NodeDiff directory,
  // which is gone afterwards.
  const std::string own = directory + ".dorvane-unpack-" + std::to_string(getpid()) + "/";
  const std::vector<std::string> expected = {"-o", "-qq", directory + "NODEDIFF.Z52", "-d", own};
  EXPECT_EQ(Arguments("unpack"), expected);
  EXPECT_EQ(support::FilesIn(root / "in box"), std::vector<std::string>{"NODEDIFF.Z52"});
}

// An unpacker that writes, into the directory after its -d, a NodeDiff of the section, a link
// named like one, a file of another name and a NodeDiff in a subdirectory, and ends with `code`.
void AddWritingUnpacker(const fs::path& script, int code) {
  // The empty loop leaves the last argument in $last, which is the private directory because
  // UnpackerArguments puts it after "-d". The link's target, two levels up from there, is the
  // scratch root, so it leads to a real file when the test has written "victim".
  WriteFile(script,
            "#!/bin/sh\n"
            "for last; do :; done\n"
            "printf 'member' > \"$last/nodediff.052\"\n"
            "ln -s ../../victim \"$last/NODEDIFF.059\"\n"
            "printf x > \"$last/other.txt\"\n"
            "printf list > \"$last/NODELIST.052\"\n"
            "mkdir \"$last/sub\" && printf y > \"$last/sub/NODEDIFF.045\"\n"
            "exit " +
                std::to_string(code) + "\n");
  fs::permissions(script, fs::perms::owner_all);
}

TEST_F(UnpackTest, OnlyTheSectionsNodeDiffFilesLeaveTheUnpackersDirectory) {
  WriteFile(root / "victim", "keep");
  AddWritingUnpacker(root / "bin" / "writer", 0);
  SetEntry(1, "writer", "504B0304", 0);
  WriteFile(root / "in" / "NODEDIFF.Z52", std::string("PK\x03\x04", 4));
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), -1);
  EXPECT_TRUE(run.diffUnpacked);
  // The link matches the section's pattern but is no plain file; other.txt and NODELIST.052 match
  // no pattern searched here, and the subdirectory is not looked into. The lower-case member is
  // taken under its own spelling.
  EXPECT_EQ(support::FilesIn(root / "in"),
            (std::vector<std::string>{"NODEDIFF.Z52", "nodediff.052"}));
  EXPECT_EQ(ReadFile(root / "in" / "nodediff.052"), "member");
  EXPECT_EQ(ReadFile(root / "victim"), "keep");

  // A full list of the section's name is taken too when full lists are imported.
  fs::remove(root / "in" / "nodediff.052");
  run.sectionListName = "NODELIST";
  // This adds the second search pattern. In the first unpack NODELIST.052 matched nothing and went
  // with the private directory.
  run.importsFullLists = true;
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), -1);
  EXPECT_EQ(support::FilesIn(root / "in"),
            (std::vector<std::string>{"NODEDIFF.Z52", "NODELIST.052", "nodediff.052"}));
}

// A second unpack replaces the copy the first one left, as the unpacker itself would; a file
// that arrived from outside under the name is never replaced.
TEST_F(UnpackTest, AMemberReplacesAnEarlierCopyButNeverAnArrivedFile) {
  AddWritingUnpacker(root / "bin" / "writer", 0);
  SetEntry(1, "writer", "504B0304", 0);
  WriteFile(root / "in" / "NODEDIFF.Z52", std::string("PK\x03\x04", 4));
  // Not listed in preexistingDiffs, so it counts as a copy from an earlier unpack. TakeMember
  // erases it and renames again, and the member's lower-case name replaces the upper-case one.
  WriteFile(root / "in" / "NODEDIFF.052", "unpacked before");
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), -1);
  EXPECT_EQ(support::FilesIn(root / "in"),
            (std::vector<std::string>{"NODEDIFF.Z52", "nodediff.052"}));
  EXPECT_EQ(ReadFile(root / "in" / "nodediff.052"), "member");

  fs::remove(root / "in" / "nodediff.052");
  WriteFile(root / "in" / "NODEDIFF.052", "arrived");
  // Listed here, the same file counts as arrived: TakeMember refuses the member, which is then
  // removed with the private directory, and the run goes on without a stop.
  run.preexistingDiffs = {"NODEDIFF.052", "NODEDIFF.Z52"};
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), -1);
  EXPECT_EQ(support::FilesIn(root / "in"),
            (std::vector<std::string>{"NODEDIFF.052", "NODEDIFF.Z52"}));
  EXPECT_EQ(ReadFile(root / "in" / "NODEDIFF.052"), "arrived");
}

// What a failing unpacker wrote goes with its directory before the stop, so that no partial
// NodeDiff is taken for one that arrived.
TEST_F(UnpackTest, AFailingUnpackerLeavesNothingBehind) {
  // The script writes all its files before it ends with 2, so there is a full set of members to
  // clear away.
  AddWritingUnpacker(root / "bin" / "writer", 2);
  SetEntry(1, "writer", "504B0304", 0);
  WriteFile(root / "in" / "NODEDIFF.Z52", std::string("PK\x03\x04", 4));
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), 1);
  EXPECT_NE(console.find("? FATAL ERROR: Swapping error 2.\n"), std::string::npos) << console;
  EXPECT_EQ(support::FilesIn(root / "in"), std::vector<std::string>{"NODEDIFF.Z52"});
}

TEST_F(UnpackTest, RealUnzipExtractsTheNodeDiffIntoTheNodeDiffDirectory) {
  if (!fs::exists("/usr/bin/zip") || !fs::exists("/usr/bin/unzip")) {
    GTEST_SKIP() << "zip and unzip are needed (scripts/setup installs them)";
  }
  const std::string diff =
      ";A FidoNet Nodelist for Friday, February 21, 1997 -- Day number 052\r\n"
      "C3\r\n";
  fs::create_directories(root / "src");
  WriteFile(root / "src" / "NODEDIFF.052", diff);
  // Changing into src first makes zip store the bare name NODEDIFF.052; a member stored under a
  // directory would not be found by the search of the private directory.
  const std::string command = "cd '" + (root / "src").string() + "' && /usr/bin/zip -q '" +
                              (root / "in" / "NODEDIFF.Z52").string() + "' NODEDIFF.052";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Found through the rest of PATH, which SetUp keeps behind bin. With -o unzip overwrites without
  // asking.
  SetEntry(1, "unzip", "504B0304", 0, "-o -qq");
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), -1);
  EXPECT_TRUE(run.diffUnpacked);
  EXPECT_EQ(ReadFile(root / "in" / "NODEDIFF.052"), diff);
  EXPECT_TRUE(fs::exists(root / "in" / "NODEDIFF.Z52"));  // the packed file stays
}

struct FailureCase {
  const char* what;
  const char* unpacker;  // name in the entry
  int scriptCode;        // -1: no script; -2: a file that cannot be run
  std::string fatal;
};

TEST_F(UnpackTest, UnpackerFailuresAreFatal) {
  const FailureCase cases[] = {
      {"not found", "nosuch", -1, "Can't find nosuch utility."},
      {"exit code 1", "fails", 1, "Swapping error 1."},
      {"exit code 82", "fails82", 82, "Swapping error 82."},
      {"cannot be started", "noexec", -2, "Can't start noexec utility. Permission denied."},
  };
  // Written once for all cases, since a failing unpacker leaves the packed file in place.
  WriteFile(root / "in" / "NODEDIFF.Z52", std::string("PK\x03\x04", 4));
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    console.clear();
    run.diffUnpacked = false;
    if (c.scriptCode >= 0) {
      AddRecordingUnpacker(c.unpacker, c.scriptCode);
    }
    if (c.scriptCode == -2) {
      WriteFile(root / "bin" / c.unpacker, "#!/bin/sh\nexit 0\n");
      // Without execute permission the file is still found but cannot be started, which gives the
      // "Can't start" stop with the system's reason instead of "Can't find".
      fs::permissions(root / "bin" / c.unpacker, fs::perms::owner_read | fs::perms::owner_write);
    }
    SetEntry(1, c.unpacker, "504B0304", 0);
    EXPECT_EQ(Unpack("NODEDIFF.Z52"), 1);
    EXPECT_NE(console.find("? FATAL ERROR: " + c.fatal + "\n"), std::string::npos) << console;
    // The flag is set only after the unpacker has ended with 0 and its members were taken.
    EXPECT_FALSE(run.diffUnpacked);
  }
  const std::vector<std::string> log = MaskedLog(root / "test.log");
  // Holds because the case that cannot be started is the last in the table.
  EXPECT_EQ(log.back(), "? hh:mm:ss  Can't start noexec utility. Permission denied.");
}

TEST_F(UnpackTest, MissingPackedFileStopsWithTheOpenCheck) {
  SetEntry(1, "unzip", "504B0304", 0);
  // A failed I/O check ends with 2, where an unpacker's failure ends with 1. The file is opened
  // before any entry is tried, so unzip need not be installed here.
  EXPECT_EQ(Unpack("NODEDIFF.Z52"), 2);
  EXPECT_NE(console.find("On: Open NodeDiff for Arc scan."), std::string::npos) << console;
}

}  // namespace
}  // namespace locate
