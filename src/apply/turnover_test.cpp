// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/turnover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apply/crc.h"
#include "apply/engine.h"
#include "apply/engine_test_support.h"
#include "locate/discovery.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/search.h"
#include "support/stop.h"

namespace apply {
namespace {

TEST(AnnouncedCrc, HeaderForms) {
  struct Case {
    const char* header;
    std::optional<std::uint16_t> crc;
  };
  // The field read is the five characters starting two places after the first colon. For "10:30 :
  // 12345" that field is "0 : 1", which is no number, so the real CRC further on is not found. A
  // leading blank or '+' is accepted within the five, and digits past the fifth place are not
  // looked at.
  const Case cases[] = {
      {";A Test NodeList for Friday, February 23, 2024 -- Day number 054 : 12345", 12345},
      {";A Day number 054 : 01234", 1234},
      {";A Day number 054 :  1234", 1234},
      {";A Day number 054 : +1234", 1234},
      // The colon followed directly by the digits loses the first one.
      {";A Day number 054 :12345", 2345},
      // Above 65,535 the low 16 bits count.
      {";A Day number 054 : 70000", 70000 - 65536},
      {";A Day number 054 : 99999", 99999 - 65536},
      {";A Day number 054 : 12345 more text", 12345},
      // A short CRC followed by a blank and text: the blank falls within the five characters.
      {";A Day number 054 : 123 ok", std::nullopt},
      {";A Day number 054 : 1234x", std::nullopt},
      {";A Day number 054 : ", std::nullopt},
      {";A Day number 054 :", std::nullopt},
      {";A Day number 054 12345", std::nullopt},
      {"", std::nullopt},
      // Only the first colon counts.
      {";A 10:30 : 12345", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnnouncedCrc(c.header), c.crc) << c.header;
  }
}

// The expected pattern keeps the last two digits, which tie the packed file to the day, and frees
// only the first character, where a packed NodeDiff has a letter.
TEST(PackedNodeDiffPattern, QuestionMarkAtTheExtension) {
  EXPECT_EQ(PackedNodeDiffPattern("/home/sysop/.fido/in/NODEDIFF.052"),
            "/home/sysop/.fido/in/NODEDIFF.?52");
  EXPECT_EQ(PackedNodeDiffPattern("in.d/NODEDIFF.052"), "in.d/NODEDIFF.?52");
  EXPECT_EQ(PackedNodeDiffPattern("NODEDIFF.052"), "NODEDIFF.?52");
  // No extension: nothing to replace, and the directory's '.' is not taken for one.
  EXPECT_EQ(PackedNodeDiffPattern("in.d/NODEDIFF"), "in.d/NODEDIFF");
}

// This line opens both the old list and the NodeDiff in PairWithCrc: a plain NodeDiff starts with
// the header of the list it applies to, so the two copies must stay identical.
const std::string kOldHeader =
    ";A Test NodeList for Wednesday, February 14, 2024 -- Day number 045 : 00000";
// Ends in a colon and one blank, so that the text appended to it starts exactly two places after
// the colon, where AnnouncedCrc begins to read. Another colon earlier in the line would shift that
// place.
const std::string kNewHeaderStart =
    ";A Test NodeList for Wednesday, February 21, 2024 -- Day number 052 : ";

// A plain list NODELIST.045 whose NodeDiff NODEDIFF.052 gives a new list with a correct CRC,
// in a NodeDiff directory with a '.' in its name.
class Turnover : public ApplyScratch {
 protected:
  void SetUp() override {
    ApplyScratch::SetUp();
    // The base class's SetUp has to come first, as the directory is made inside its scratch
    // directory.
    std::filesystem::create_directory(At("in.fido"));
    // The slash at the end is needed, because search patterns are appended to this path directly.
    run_.config.NodeDiffPath = At("in.fido/");
    run_.config.DeleteNodeList = true;
    run_.config.DeleteNodeDiff = true;
    // The seconds are even on purpose: a packed DOS time counts them in steps of two, so 58 is
    // kept exactly.
    run_.nodeDiffTime = platform::PackDosTime({2024, 2, 20, 2, 23, 59, 58, 0});
  }
  // The new list's header announcing `crc`, and a NodeDiff producing it.
  void PairWithCrc(const std::string& announced) {
    const std::string oldHeader = kOldHeader;
    newHeader_ = kNewHeaderStart + announced;
    oldList_ = Lines({oldHeader, "Zone,1,Z1", "Host,100,H", "Node,1,N1"});
    // After the header line, D1 drops the old header, A1 adds the new one, C2 copies the Zone and
    // Host lines, D1 drops "Node,1,N1" and A1 adds "Node,2,N2". That gives newList_ below; change
    // the two together.
    diff_ = Lines({oldHeader, "D1", "A1", newHeader_, "C2", "D1", "A1", "Node,2,N2"});
    newList_ = Lines({newHeader_, "Zone,1,Z1", "Host,100,H", "Node,2,N2"});
    Pair(oldList_, diff_, "in.fido/NODEDIFF.052");
  }
  // The new list, created under its temporary name, writes from here on into a device that is
  // always full (ENOSPC), as a full disk answers.
  void WriteNewListToAFullDevice() {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // dup2 puts the full device under the descriptor number the open list already uses, so the
    // program goes on writing without noticing. The list must therefore be open already: call this
    // after Pair or PairWithCrc.
    ASSERT_GE(dup2(full, run_.newNodeListFile.handle.fd), 0);
    close(full);
  }
  static std::string CrcText(std::uint16_t crc) {
    std::string text = std::to_string(crc);
    // Pads with zeros to the five places of the field, so 1234 becomes "01234". A 16-bit value has
    // at most five digits, so the subtraction cannot go below zero.
    return std::string(5 - text.size(), '0') + text;
  }
  std::uint16_t GoodCrc() const {
    // Covers the lines after the header only. That is why the result can be written into the
    // header without changing itself. These three lines must match the body of newList_.
    return CrcAddBytesBitwise(0, Lines({"Zone,1,Z1", "Host,100,H", "Node,2,N2"}));
  }
  std::vector<std::string> Files(const std::string& directory) const {
    std::vector<std::string> names;
    // `directory` is empty or ends in a slash, since "*" is appended to it as it stands. Names
    // keep the order of the search, and the tests compare them in that order; in.fido is not
    // expected in the listing of the scratch directory.
    for (const auto& found : platform::FindFiles(At(directory) + "*")) {
      names.push_back(found.name);
    }
    return names;
  }

  // Filled by PairWithCrc and kept as the exact bytes that the files are compared with after a
  // run.
  std::string oldList_, diff_, newList_, newHeader_;
};

TEST_F(Turnover, MatchingCrcCommitsTheListAndDeletesAsConfigured) {
  PairWithCrc(CrcText(GoodCrc()));
  MakeFile("in.fido/NODEDIFF.A52", "packed");
  MakeFile("in.fido/NODEDIFF.Z52", "packed too");
  // This name fits the pattern NODEDIFF.?52 as well, but its extension is all digits, so the
  // search result alone must not be enough to erase it.
  MakeFile("in.fido/NODEDIFF.152", "not packed");
  ApplyNodeDiff(run_);

  EXPECT_EQ(Contents("NODELIST.052"), newList_);
  std::uint32_t time = 0;
  ASSERT_EQ(platform::GetFileTime(At("NODELIST.052"), time), platform::kIoOk);
  // The new list carries the time of the NodeDiff, not the moment it was written.
  EXPECT_EQ(time, run_.nodeDiffTime);
  EXPECT_EQ(Files(""), (std::vector<std::string>{"NODELIST.052", "test.log"}));
  // Only the first packed NodeDiff the search returns goes.
  EXPECT_EQ(Files("in.fido/"), (std::vector<std::string>{"NODEDIFF.152", "NODEDIFF.Z52"}));
  EXPECT_FALSE(text::IsOpen(run_.nodeListFile));
  EXPECT_FALSE(text::IsOpen(run_.nodeDiffFile));
  EXPECT_FALSE(text::IsOpen(run_.newNodeListFile));
  EXPECT_TRUE(run_.nodeListUpdated);
  EXPECT_FALSE(run_.log.warningFlag);
  // The whole log is compared, so the order counts too: the CRC result comes before either
  // deletion is reported.
  EXPECT_EQ(Log(),
            "- 12:34:56  New NodeList processing started.\r\n"
            "+ 12:34:56  CRC Ok.\r\n"
            "+ 12:34:56  Old NodeList deleted.\r\n"
            "+ 12:34:56  Compiled NodeDiff deleted.\r\n"
            "+ 12:34:56  Process successfuly finished.\r\n");
  // A matching CRC is noted in the log alone, whereas a mismatch also appears on the console as a
  // warning.
  EXPECT_EQ(console_.find("CRC"), std::string::npos);
  EXPECT_NE(console_.find("\nProcess successfuly finished.\n"), std::string::npos) << console_;
}

TEST_F(Turnover, MismatchKeepsEverythingOld) {
  // The cast wraps 65535 + 1 to 0, so the announced value differs from the right one whatever that
  // is.
  PairWithCrc(CrcText(static_cast<std::uint16_t>(GoodCrc() + 1)));
  MakeFile("in.fido/NODEDIFF.A52", "packed");
  ApplyNodeDiff(run_);

  EXPECT_EQ(Contents("NODELIST.052"), newList_);  // under its final name all the same
  EXPECT_EQ(Contents("NODELIST.045"), oldList_);
  EXPECT_EQ(Contents("in.fido/NODEDIFF.052"), diff_);
  EXPECT_TRUE(Exists("in.fido/NODEDIFF.A52"));
  EXPECT_TRUE(run_.log.warningFlag);
  // A mismatch is a warning and not a stop: the list still counts as updated, and only the
  // deletions are held back.
  EXPECT_TRUE(run_.nodeListUpdated);
  EXPECT_EQ(Log(),
            "- 12:34:56  New NodeList processing started.\r\n"
            "! 12:34:56  Calculated and real CRC are differs.\r\n"
            "! 12:34:56  Due to a warning(s) detected, old NodeList & NodeDiff will NOT be "
            "deleted.\r\n"
            "+ 12:34:56  Process finished with warning(s).\r\n");
  EXPECT_NE(console_.find("! WARNING: Calculated and real CRC are differs.\n"), std::string::npos);
}

TEST_F(Turnover, MismatchWithoutDeletionsSaysNothingAboutThem) {
  run_.config.DeleteNodeList = false;
  run_.config.DeleteNodeDiff = false;
  // Flipping two bits cannot give the same value again, so the mismatch is certain.
  PairWithCrc(CrcText(static_cast<std::uint16_t>(GoodCrc() ^ 0x0101)));
  ApplyNodeDiff(run_);
  EXPECT_EQ(Log().find("NOT be deleted"), std::string::npos);
  EXPECT_NE(Log().find("Process finished with warning(s)."), std::string::npos);
}

TEST_F(Turnover, DeletionsFollowTheirOwnSwitches) {
  struct Case {
    bool deleteList, deleteDiff, checkCrc;
  };
  for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{true, true, false}}) {
    SCOPED_TRACE(std::to_string(c.deleteList) + std::to_string(c.deleteDiff));
    run_.config.DeleteNodeList = c.deleteList;
    run_.config.DeleteNodeDiff = c.deleteDiff;
    run_.config.CheckCrc = c.checkCrc;
    // The rounds share one log, so its size is taken beforehand and only what this round added is
    // examined.
    const std::size_t logBefore = Contents("test.log").size();
    // With checking off the announced CRC does not matter.
    PairWithCrc(c.checkCrc ? CrcText(GoodCrc()) : "bad");
    ApplyNodeDiff(run_);
    const std::string log = Contents("test.log").substr(logBefore);
    EXPECT_EQ(Exists("NODELIST.045"), !c.deleteList);
    EXPECT_EQ(Exists("in.fido/NODEDIFF.052"), !c.deleteDiff);
    EXPECT_EQ(log.find("CRC") != std::string::npos, c.checkCrc) << log;
    EXPECT_NE(log.find("Process successfuly finished."), std::string::npos);
    // Removes this round's result, so that the next round cannot pass on a list left over from it.
    std::filesystem::remove(At("NODELIST.052"));
  }
}

TEST_F(Turnover, UnreadableCrcStopsAndKeepsTheOldFiles) {
  // "123 x" has a blank inside the five characters and "" leaves nothing after the colon, so
  // neither header yields a CRC.
  for (const std::string announced : {"123 x", ""}) {
    SCOPED_TRACE(announced);
    // A stop leaves the files open, so the second round has to close those of the first before it
    // opens its own.
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
    }
    console_.clear();
    PairWithCrc(announced);
    EXPECT_EQ(support::StopCode([&] { ApplyNodeDiff(run_); }), 1);
    EXPECT_NE(console_.find("? FATAL ERROR: CRC checking is impossible. NodeList file format "
                            "corrupt.\n"),
              std::string::npos)
        << console_;
    EXPECT_EQ(Contents("NODELIST.045"), oldList_);
    EXPECT_EQ(Contents("in.fido/NODEDIFF.052"), diff_);
    // Unlike a mismatch, a CRC that cannot be read stops the run before the rename, so the final
    // name never appears.
    EXPECT_FALSE(Exists("NODELIST.052"));
    // Still open under its temporary name, for the exit procedure to remove.
    EXPECT_TRUE(text::IsOpen(run_.newNodeListFile));
    EXPECT_FALSE(run_.nodeListUpdated);
  }
}

TEST_F(Turnover, NewListReplacesACaseVariantOfItsName) {
  // Where file names are case-sensitive both spellings could exist side by side; the expected
  // listing allows only the new one.
  MakeFile("nodelist.052", "an older copy of the same day");
  PairWithCrc(CrcText(GoodCrc()));
  ApplyNodeDiff(run_);
  EXPECT_EQ(Files(""), (std::vector<std::string>{"NODELIST.052", "test.log"}));
  EXPECT_EQ(Contents("NODELIST.052"), newList_);
}

TEST_F(Turnover, FullDiskStopsWithTheWriteMessageAndLosesNothing) {
  PairWithCrc(CrcText(GoodCrc()));
  WriteNewListToAFullDevice();
  MakeFile("in.fido/NODEDIFF.A52", "packed");

  EXPECT_EQ(support::StopCode([&] { ApplyNodeDiff(run_); }), 101);
  // This list is so short that the failed write comes to light only at the close, hence the
  // operation named here.
  EXPECT_NE(console_.find(" On: Close NodeList.\n"), std::string::npos) << console_;
  EXPECT_EQ(Contents("NODELIST.045"), oldList_);
  EXPECT_EQ(Contents("in.fido/NODEDIFF.052"), diff_);
  EXPECT_TRUE(Exists("in.fido/NODEDIFF.A52"));
  EXPECT_FALSE(Exists("NODELIST.052"));
  EXPECT_FALSE(run_.nodeListUpdated);
}

TEST_F(Turnover, FullDiskWhileCopyingStopsAtTheWrite) {
  std::vector<std::string> lines = {"H"};
  // About 83,000 characters in total, enough for the write error to show while lines are still
  // being copied and not at the close.
  for (int i = 0; i < 3000; ++i) {
    lines.push_back("Node," + std::to_string(i) + ",A_long_enough_line");
  }
  const std::string old = Lines(lines);
  // C3001 copies the header and the 3000 lines after it, so the count depends on the loop above.
  // "H" announces no CRC, which does not matter because the run stops earlier.
  Pair(old, Lines({"H", "C3001"}));
  WriteNewListToAFullDevice();

  EXPECT_EQ(support::StopCode([&] { ApplyNodeDiff(run_); }), 101);
  EXPECT_NE(console_.find(" On: Write new NodeList.\n"), std::string::npos) << console_;
  EXPECT_EQ(Contents("NODELIST.045"), old);
  EXPECT_FALSE(Exists("NODELIST.052"));
}

TEST_F(Turnover, FailedRenameIsReportedAndLeavesNoTemporaryFile) {
  PairWithCrc(CrcText(GoodCrc()));
  // A directory in the way of the final name.
  std::filesystem::create_directory(At("NODELIST.052"));
  // With a file in it the directory can be neither replaced by a renamed file nor removed as an
  // empty one.
  MakeFile("NODELIST.052/inside", "");
  const int code = support::StopCode([&] { ApplyNodeDiff(run_); });
  EXPECT_NE(code, -1);
  EXPECT_NE(code, 0);
  EXPECT_NE(console_.find(" On: Rename new NodeList.\n"), std::string::npos) << console_;
  EXPECT_FALSE(Exists(platform::NamePart(TemporaryNodeListName(run_.newNodeListName))));
  EXPECT_EQ(Contents("NODELIST.045"), oldList_);
  EXPECT_EQ(Contents("in.fido/NODEDIFF.052"), diff_);
}

TEST_F(Turnover, TrimmedListIsNotCheckedAndGetsItsIndex) {
  run_.trimmedList = true;
  run_.ranges.rangeCount = 2;
  run_.ranges.oldRanges[0] = run_.ranges.newRanges[0] = {1, 2};
  run_.ranges.oldRanges[1] = run_.ranges.newRanges[1] = {5, 1};
  // The length is given because the bytes contain zeros, at the first of which a plain C string
  // would end.
  MakeFile("NODELIST.i45", std::string("\x01\x00\x02\x00\x05\x00\x01\x00", 8));
  const std::string old = Lines({locate::kCutMarker, ";S header", kOldHeader, "F2", "F5"});
  const std::string newHeader = kNewHeaderStart + "00000";
  Pair(old, Lines({kOldHeader, "D1", "A1", newHeader, "A1", "N", "C4"}), "in.fido/NODEDIFF.052");
  ApplyNodeDiff(run_);

  EXPECT_EQ(Contents("NODELIST.052"),
            Lines({locate::kCutMarker, ";S header", newHeader, "N", "F2", "F5"}));
  // The outside index of the new list: (1, 3) and (6, 1), little-endian.
  EXPECT_EQ(Contents("NODELIST.i52"), std::string("\x01\x00\x03\x00\x06\x00\x01\x00", 8));
  EXPECT_FALSE(Exists("NODELIST.045"));
  EXPECT_FALSE(Exists("NODELIST.i45"));
  // The skipped check is logged with the warning mark but does not set the flag, so the deletions
  // still take place.
  EXPECT_FALSE(run_.log.warningFlag);
  const std::string log = Log();
  EXPECT_NE(log.find("! 12:34:56  CRC checking is impossible. You have cutted NodeList.\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("+ 12:34:56  Old NodeList deleted.\r\n"), std::string::npos);
  EXPECT_NE(log.find("+ 12:34:56  Process successfuly finished.\r\n"), std::string::npos);
  EXPECT_EQ(console_.find("WARNING"), std::string::npos);
}

// An old list whose day number ends as the new one's (day 152 of a leap year, 38 weeks before
// day 52 with PairByHeader) has an outside index of the new index's name: the new index written
// in its place is not erased with the old list.
TEST_F(Turnover, AnOldIndexOfTheNewIndexsNameIsNotErased) {
  run_.trimmedList = true;
  // Only the extension held in the run changes, and with it the name of the old index,
  // NODELIST.i52; the list on disk is still NODELIST.045.
  run_.currentExtension = "152";
  run_.ranges.rangeCount = 1;
  run_.ranges.oldRanges[0] = run_.ranges.newRanges[0] = {1, 2};
  MakeFile("NODELIST.i52", std::string("\x01\x00\x02\x00", 4));
  const std::string old = Lines({locate::kCutMarker, ";S header", kOldHeader, "F2"});
  const std::string newHeader = kNewHeaderStart + "00000";
  Pair(old, Lines({kOldHeader, "D1", "A1", newHeader, "A1", "N", "C1"}), "in.fido/NODEDIFF.052");
  ApplyNodeDiff(run_);

  EXPECT_EQ(Contents("NODELIST.052"),
            Lines({locate::kCutMarker, ";S header", newHeader, "N", "F2"}));
  // The count of 3 instead of 2 shows that this is the new index, with N added, and not the old
  // file left in place.
  EXPECT_EQ(Contents("NODELIST.i52"), std::string("\x01\x00\x03\x00", 4));
  EXPECT_FALSE(Exists("NODELIST.045"));
}

}  // namespace
}  // namespace apply
