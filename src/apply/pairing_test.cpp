// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/pairing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/search.h"
#include "state/run.h"
#include "support/files.h"
#include "support/log.h"
#include "support/scratch.h"
#include "text/buffers.h"
#include "text/textfile.h"

namespace apply {
namespace {

namespace fs = std::filesystem;
using support::MaskedLog;
using support::ReadFile;
using support::WriteFile;

// Runs PairNodeDiff against real files in a scratch directory and checks what it leaves in the run
// record, on disk, on the console and in the log. The fixture supplies a list directory, a
// NodeDiff directory and a log, and OpenCurrentList must run before PairNodeDiff, which reads its
// first line from the already open list. The tests cover a match, several mismatches, a trimmed
// list, the turn of the year, packed NodeDiffs and the temporary name of a list still being
// written.
constexpr const char* kHeader =
    ";A FidoNet Nodelist for Friday, February 14, 1997 -- Day number 045 : 12345";
constexpr const char* kCutMarker = ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.";

// A NodeList directory and a NodeDiff directory, the current list NODELIST.045 of 1997 open
// as discovery leaves it, console and log captured.
class PairingTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    root = scratch_.root;
    fs::create_directories(root / "list");
    fs::create_directories(root / "in");
    fs::create_directories(root / "bin");
    // The trailing slash matters: the pairing code forms paths by appending the file name directly
    // to these settings.
    run.config.NodeListPath = (root / "list").string() + "/";
    run.config.NodeDiffPath = (root / "in").string() + "/";
    run.log.enabled = true;
    ASSERT_EQ(platform::Create(run.log.file, (root / "test.log").string()), platform::kIoOk);
    run.sectionListName = "NODELIST";
    run.sectionDiffName = "NODEDIFF";
    platform::SetConsoleForTest(&console, false);
  }
  // Detaches the console capture before the string it points to goes away with the fixture. A
  // matched pairing returns with all three text files open, a failed one with only the list, so
  // each is closed only if open.
  void TearDown() override {
    platform::SetConsoleForTest(nullptr, false);
    for (text::TextFile* file : {&run.nodeListFile, &run.nodeDiffFile, &run.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
    }
    (void)platform::Close(run.log.file);
  }

  // Writes and opens the current list; a trimmed one stands at its line 3.
  void OpenCurrentList(const std::string& name, const std::string& contents, std::uint16_t year,
                       std::uint16_t day, bool trimmed = false) {
    WriteFile(root / "list" / name, contents);
    text::AssignText(run.nodeListFile, run.config.NodeListPath + name);
    ASSERT_EQ(text::OpenTextRead(run.nodeListFile), platform::kIoOk);
    run.currentYear = year;
    run.currentDayNumber = day;
    run.trimmedList = trimmed;
    // Reading two lines here makes the third line the one PairNodeDiff reads next and compares
    // with the NodeDiff's first line.
    if (trimmed) {
      std::string skipped;
      ASSERT_EQ(text::ReadLine(run.nodeListFile, skipped), platform::kIoOk);
      ASSERT_EQ(text::ReadLine(run.nodeListFile, skipped), platform::kIoOk);
    }
  }
  std::string NextLine(text::TextFile& file) {
    std::string line;
    EXPECT_EQ(text::ReadLine(file, line), platform::kIoOk);
    return line;
  }

  fs::path root;
  std::string console;
  state::Run run;
};

TEST_F(PairingTest, MatchingNodeDiffOpensAllThreeFiles) {
  OpenCurrentList("NODELIST.045", std::string(kHeader) + "\r\nZone,1,Zone_1\r\n", 1997, 45);
  WriteFile(root / "in" / "NODEDIFF.052", std::string(kHeader) + "\r\nC1\r\n");
  // A chosen file time shows that nodeDiffTime comes from the file, since OpenNodeDiff sets it to
  // zero first and ignores a failure to read the time.
  ASSERT_EQ(platform::SetFileTime((root / "in" / "NODEDIFF.052").string(), 0x2254A6E2u),
            platform::kIoOk);
  // A leftover of a killed run is replaced.
  const std::string finalName = run.config.NodeListPath + "NODELIST.052";
  WriteFile(TemporaryNodeListName(finalName), "partial list of an earlier run");

  ASSERT_TRUE(PairNodeDiff(run));
  EXPECT_EQ(run.nextExtension, "052");
  EXPECT_EQ(run.packedExtension, "");
  EXPECT_EQ(run.nodeDiffTime, 0x2254A6E2u);
  EXPECT_EQ(NextLine(run.nodeDiffFile), "C1");
  // PairNodeDiff has already consumed this line for the comparison, so getting it again proves
  // that the list was closed and reopened.
  EXPECT_EQ(NextLine(run.nodeListFile), kHeader);
  EXPECT_EQ(run.newNodeListName, finalName);
  EXPECT_EQ(run.newNodeListFile.state, text::TextState::kWriting);
  // Empty contents show that the leftover was replaced and that pairing itself writes no line of
  // the new list.
  EXPECT_EQ(ReadFile(TemporaryNodeListName(finalName)), "");
  EXPECT_FALSE(fs::exists(finalName));

  // The console receives the dots as UTF-8, two bytes each, while the log below keeps the single
  // CP437 byte FA.
  EXPECT_EQ(console,
            "   Current NodeDiff \xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7"
            "\xC2\xB7 NODEDIFF.052\n"
            "   Next NodeList \xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7"
            "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7 NODELIST.052\n");
  const std::vector<std::string> log = {
      "~ hh:mm:ss  Current NodeDiff \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA NODEDIFF.052",
      "~ hh:mm:ss  Next NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA NODELIST.052",
  };
  EXPECT_EQ(MaskedLog(root / "test.log"), log);
}

struct MismatchCase {
  const char* what;
  const char* diffFile;  // in the NodeDiff directory; nullptr for none
  std::string diffContents;
};

TEST_F(PairingTest, NoNodeDiffAppliesSilently) {
  // The comparison is exact, so one extra blank or a different letter case is enough to refuse a
  // NodeDiff. In the last case the header does match, but from day 45 the next week is 52, and 59
  // is two weeks on.
  const MismatchCase cases[] = {
      {"no NodeDiff at all", nullptr, ""},
      {"a trailing blank", "NODEDIFF.052", std::string(kHeader) + " \r\nC1\r\n"},
      {"another case", "NODEDIFF.052",
       ";a FidoNet Nodelist for Friday, February 14, 1997 -- Day number 045 : 12345\r\n"},
      {"an empty NodeDiff", "NODEDIFF.052", ""},
      {"the NodeDiff of another week", "NODEDIFF.059", std::string(kHeader) + "\r\nC1\r\n"},
  };
  for (const MismatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(root / "in")) {
      fs::remove(entry.path());
    }
    if (c.diffFile) {
      WriteFile(root / "in" / c.diffFile, c.diffContents);
    }
    OpenCurrentList("NODELIST.045", std::string(kHeader) + "\r\nZone,1,Zone_1\r\n", 1997, 45);
    EXPECT_FALSE(PairNodeDiff(run));
    EXPECT_TRUE(text::IsOpen(run.nodeListFile));
    EXPECT_FALSE(text::IsOpen(run.nodeDiffFile));
    // The sized buffer must be given back both when the open fails and when the first line
    // differs.
    EXPECT_EQ(run.nodeDiffFile.sizedBlock, nullptr);
    EXPECT_FALSE(text::IsOpen(run.newNodeListFile));
    // The next case opens the list again through the same file record.
    ASSERT_EQ(text::CloseText(run.nodeListFile), platform::kIoOk);
  }
  EXPECT_EQ(console, "");
  EXPECT_TRUE(MaskedLog(root / "test.log").empty());
  // Looking at the whole directory also catches a new list left under its temporary name.
  std::vector<std::string> lists;
  for (const auto& entry : fs::directory_iterator(root / "list")) {
    lists.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(lists, std::vector<std::string>{"NODELIST.045"});
}

TEST_F(PairingTest, TrimmedListIsComparedByItsThirdLineAndReopenedAtItsFirst) {
  OpenCurrentList("NODELIST.045",
                  std::string(kCutMarker) + "\r\n;S second header\r\n" + kHeader + "\r\n", 1997, 45,
                  true);
  WriteFile(root / "in" / "NODEDIFF.052", std::string(kHeader) + "\r\nC1\r\n");
  ASSERT_TRUE(PairNodeDiff(run));
  EXPECT_EQ(NextLine(run.nodeListFile), kCutMarker);
}

TEST_F(PairingTest, YearEndGivesTheNodeDiffOfTheNewYear) {
  const std::string header =
      ";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 00000";
  OpenCurrentList("NODELIST.362", header + "\r\n", 1996, 362);
  // 1996 has 366 days, so 362 + 7 = 369 becomes day 3 of 1997, written with three digits as 003.
  WriteFile(root / "in" / "NODEDIFF.003", header + "\r\nC1\r\n");
  ASSERT_TRUE(PairNodeDiff(run));
  EXPECT_EQ(run.nextExtension, "003");
  EXPECT_EQ(run.newNodeListName, run.config.NodeListPath + "NODELIST.003");
}

TEST_F(PairingTest, EveryPackedCandidateWithALetterFirstIsUnpackedInSearchOrder) {
  // The unpacker records the packed file it was given, and extracts nothing.
  const fs::path unpacker = root / "bin" / "record";
  // The script appends its first argument to a file named after its own path, so bin/record.calls
  // lists the archives in the order they were unpacked.
  WriteFile(unpacker, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.calls\"\n");
  fs::permissions(unpacker, fs::perms::owner_all);
  run.config.ArchiverName[0] = unpacker.string();
  run.config.ArchiverSignature[0] = "504B0304";
  const std::string packed("PK\x03\x04", 4);
  // Only z52 and A52 qualify: 152 starts with a digit, AB2 and A53 do not end in 52, and
  // NODELIST.B52 has another base name. All carry the signature, so the names alone decide.
  for (const char* name : {"NODEDIFF.z52", "NODEDIFF.A52", "NODEDIFF.152", "NODEDIFF.AB2",
                           "NODEDIFF.A53", "NODELIST.B52"}) {
    WriteFile(root / "in" / name, packed);
  }
  // The unpacker extracts nothing, so this plain NodeDiff is what lets the pairing succeed.
  WriteFile(root / "in" / "NODEDIFF.052", std::string(kHeader) + "\r\nC1\r\n");
  OpenCurrentList("NODELIST.045", std::string(kHeader) + "\r\n", 1997, 45);
  ASSERT_TRUE(PairNodeDiff(run));
  const std::string in = run.config.NodeDiffPath;
  EXPECT_EQ(ReadFile(root / "bin" / "record.calls"), in + "NODEDIFF.A52\n" + in + "NODEDIFF.z52\n");
  // With two archives unpacked for the day, the extension kept is that of the later one.
  EXPECT_EQ(run.packedExtension, "z52");
  EXPECT_TRUE(run.diffUnpacked);
}

TEST_F(PairingTest, SearchesPassOverTheTemporaryName) {
  const std::string list = run.config.NodeListPath;
  WriteFile(TemporaryNodeListName(list + "NODELIST.052"), "partial");
  for (const char* pattern : {"NODELIST.???", "NODELIST.*", "NODELIST.?52", "NODELIST"}) {
    EXPECT_TRUE(platform::FindFiles(list + pattern).empty()) << pattern;
  }
  // The catch-all pattern finds the file, so the empty results above come from the name not
  // matching and not from a missing file.
  EXPECT_EQ(platform::FindFiles(list + "*.*").size(), 1u);
}

}  // namespace
}  // namespace apply
