// SPDX-License-Identifier: GPL-2.0-or-later
#include "index/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "state/run.h"
#include "support/scratch.h"
#include "support/stop.h"
#include "support/tmpfs.h"

namespace nodeindex {
namespace {

namespace fs = std::filesystem;

using Ranges = std::vector<std::pair<int, int>>;

// The marker as it stands in a list file. kIndexMarker itself has no line end, because the line
// readers strip it before the comparison.
const std::string kMarkerLine = std::string(kIndexMarker) + "\r\n";

// Gives each test a run whose files lie in a scratch directory. Tests put a list or an index file
// there, call LoadIndex or WriteIndex on run_, and look at the range tables, the files, the log
// and the console text. LoadIndex works on the current list, NODELIST.184 with NODELIST.i84 beside
// it; WriteIndex works for the next one, NODELIST.191 with NODELIST.i91.
class IndexTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    run_.config.NodeListPath = dir_;
    run_.sectionListName = "NODELIST";
    run_.currentExtension = "184";
    run_.nextExtension = "191";
    run_.trimmedList = true;
    run_.log.enabled = true;
    ASSERT_EQ(platform::Create(run_.log.file, At("dorvane.log")), platform::kIoOk);
    platform::SetConsoleForTest(&console_, false);
  }
  void TearDown() override {
    // The console points at console_, a member of the fixture, so it is detached before the
    // fixture is destroyed.
    platform::SetConsoleForTest(nullptr, false);
    (void)platform::Close(run_.log.file);
  }
  // One rangeCount serves both tables; entries beyond it are leftovers and are not looked at.
  Ranges Loaded(bool newTable = false) const {
    Ranges ranges;
    for (std::size_t i = 0; i < run_.ranges.rangeCount; ++i) {
      const state::IndexRange& r = newTable ? run_.ranges.newRanges[i] : run_.ranges.oldRanges[i];
      ranges.emplace_back(r.start, r.count);
    }
    return ranges;
  }
  // Fills only newRanges, the table WriteIndex reads; oldRanges keeps what it had. Numbers must
  // fit in 16 bits.
  void SetNewRanges(const Ranges& ranges) {
    run_.ranges.rangeCount = static_cast<std::uint16_t>(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      run_.ranges.newRanges[i] = state::IndexRange{static_cast<std::uint16_t>(ranges[i].first),
                                                   static_cast<std::uint16_t>(ranges[i].second)};
    }
  }
  // Runs `action`, which must stop the run; answers the fatal message shown.
  std::string FatalMessage(const std::function<void()>& action) {
    // Cleared so that a message from an earlier stop in the same test cannot be taken for this
    // one.
    console_.clear();
    const int code = support::StopCode(action);
    if (code == support::kNoStop) {
      // A text that equals no fatal message, so the caller's comparison fails and shows why.
      return "(no stop)";
    }
    EXPECT_NE(code, 0);
    lastExitCode_ = code;
    return support::FatalMessageIn(console_);
  }
  // A trimmed list: cut marker, second header, kept lines, then `index` as it stands.
  void PutTrimmedList(const std::string& index) const {
    // The list has a ";S" comment among its lines. A backward search that finds no marker in
    // `index` therefore ends at that comment, with "not found", and does not reach the start of
    // the file.
    MakeFile("NODELIST.184",
             ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.\r\n"
             ";A Cut for Region 50\r\n"
             ";A Region50 Nodelist for Friday, July 3, 2026 -- Day number 184 : 12345\r\n"
             ";S a comment of the list\r\n"
             ",1,Some_BBS,Moscow,Ivan_Petrov,7-495-555-0101,33600,CM,XA\r\n" +
                 index);
  }
  std::string LogText() const { return Contents("dorvane.log"); }

  state::Run run_;
  std::string console_;
  int lastExitCode_ = 0;
};

// Four bytes per range: start and count, unsigned 16-bit, low byte first.
std::string Record(int start, int count) {
  // Built from a list of characters, so zero bytes are kept. Record(300, 45) gives 2c 01 2d 00,
  // since 300 is 0x012c.
  return {static_cast<char>(start & 0xff), static_cast<char>(start >> 8),
          static_cast<char>(count & 0xff), static_cast<char>(count >> 8)};
}

TEST_F(IndexTest, RawLinesForwardsAndBackwards) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> backwards;  // lines read from the end of the file
  };
  // The raw readers give Ctrl-Z no meaning: it comes back as a line of its own, and cutting there
  // is left to the index loader. The 1500-character line spans several 512-byte reads, so the
  // search for its start has to step back chunk by chunk, yet only 255 characters are kept.
  const std::vector<Case> cases{
      {"CR LF lines", "one\r\ntwo\r\nthree\r\n", {"three", "two", "one"}},
      {"last line without line end", "one\r\ntwo", {"two", "one"}},
      {"Ctrl-Z after the last line", "a\r\nb\r\n\x1a", {"\x1a", "b", "a"}},
      {"empty lines", "a\r\n\r\n\r\n", {"", "", "a"}},
      {"a line longer than a read",
       "x\r\n" + std::string(1500, 'L') + "\r\ny\r\n",
       {"y", std::string(255, 'L'), "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("raw.bin", c.bytes);
    platform::File file;
    ASSERT_EQ(platform::OpenRead(file, At("raw.bin")), platform::kIoOk);
    std::int64_t size = 0;
    ASSERT_EQ(platform::Size(file, size), platform::kIoOk);
    // ReadPreviousLine works back from the current position and leaves it at the start of the line
    // it read, so calls repeated from the end of the file walk up line by line.
    ASSERT_EQ(platform::Seek(file, size), platform::kIoOk);
    std::vector<std::string> lines;
    std::vector<std::int64_t> starts;
    std::string line;
    for (std::size_t i = 0; i < c.backwards.size(); ++i) {
      ASSERT_EQ(ReadPreviousLine(file, line), platform::kIoOk);
      lines.push_back(line);
      std::int64_t position = -1;
      ASSERT_EQ(platform::Position(file, position), platform::kIoOk);
      starts.push_back(position);
    }
    EXPECT_EQ(lines, c.backwards);
    // Before the first line there is nothing more: a failed read.
    EXPECT_NE(ReadPreviousLine(file, line), platform::kIoOk);
    // The topmost line starts at 0, and at that position the call above has to refuse.
    EXPECT_EQ(starts.back(), 0);
    // Forwards from the start gives the same lines in the file's order.
    ASSERT_EQ(platform::Seek(file, 0), platform::kIoOk);
    std::vector<std::string> forwards;
    for (std::size_t i = 0; i < c.backwards.size(); ++i) {
      ASSERT_EQ(ReadRawLine(file, line), platform::kIoOk);
      forwards.push_back(line);
    }
    EXPECT_EQ(forwards, std::vector<std::string>(c.backwards.rbegin(), c.backwards.rend()));
    ASSERT_EQ(platform::Close(file), platform::kIoOk);
  }
}

TEST_F(IndexTest, OutsideIndexRecords) {
  PutTrimmedList("");  // no inside index: only the outside file can be read

  // 40000 and 65535 have their top bit set, so they would come back wrong if bytes or values were
  // taken as signed.
  MakeFile("NODELIST.i84", Record(1, 120) + Record(300, 45) + Record(40000, 65535));
  LoadIndex(run_);
  EXPECT_EQ(Loaded(), (Ranges{{1, 120}, {300, 45}, {40000, 65535}}));
  // Loading fills both tables alike.
  EXPECT_EQ(Loaded(true), Loaded());

  // An empty file still opens, so it counts as an index of no ranges: the inside index is not
  // tried, and there is no first range to check for the header.
  MakeFile("NODELIST.i84", "");
  LoadIndex(run_);
  EXPECT_EQ(run_.ranges.rangeCount, 0);

  // The file ends inside the third record.
  MakeFile("NODELIST.i84", Record(1, 3) + Record(10, 2) + "\x05\x00");
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }), "Index file damaged.");
  EXPECT_EQ(lastExitCode_, 1);
  EXPECT_EQ(Loaded(), (Ranges{{1, 3}, {10, 2}}));  // two ranges were read before it failed

  // The first range must hold the header, full-list line 1.
  MakeFile("NODELIST.i84", Record(2, 3) + Record(10, 2));
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }), "Index file damaged.");
}

TEST_F(IndexTest, OutsideIndexIsPreferredOverInsideIndex) {
  PutTrimmedList(kMarkerLine + ";I\r\n;I     1     9\r\n");
  MakeFile("nodelist.i84", Record(1, 120));  // case does not matter
  LoadIndex(run_);
  EXPECT_EQ(Loaded(), (Ranges{{1, 120}}));
}

TEST_F(IndexTest, InsideIndexOfTheExample) {
  // Six ranges fill a data line, 2 + 6 * 12 = 74 characters, so the seventh stands on a second
  // one.
  PutTrimmedList(kMarkerLine +
                 ";I\r\n"
                 ";I     1   120   300    45   410     8   500     2   600    10   700     1\r\n"
                 ";I   800    33\r\n");
  LoadIndex(run_);
  const Ranges expected{{1, 120}, {300, 45}, {410, 8}, {500, 2}, {600, 10}, {700, 1}, {800, 33}};
  EXPECT_EQ(Loaded(), expected);
  EXPECT_EQ(Loaded(true), expected);
}

TEST_F(IndexTest, InsideIndexLinesAndTheEndOfTheFile) {
  struct Case {
    const char* what;
    std::string index;
    Ranges ranges;
  };
  // A data line without a word 2 adds nothing and reading goes on with the next line. A line cut
  // to nothing at its Ctrl-Z adds nothing either but is the last, so the pair 9 9 behind one is
  // not read. An index without ranges is valid here as well.
  const std::vector<Case> cases{
      {"data line without numbers", ";I\r\n;I\r\n;I     1     6\r\n", {{1, 6}}},
      {"no data lines", ";I\r\n", {}},
      {"word 1 is not examined", ";I\r\nXX 1 8\r\n", {{1, 8}}},
      {"last line without CR", ";I\r\n;I     1     2   100     3", {{1, 2}, {100, 3}}},
      {"Ctrl-Z after the last line", ";I\r\n;I     1     2\r\n\x1a", {{1, 2}}},
      {"Ctrl-Z ending the last line", ";I\r\n;I     1     2\x1a", {{1, 2}}},
      {"Ctrl-Z ends the index", ";I\r\n;I     1     2\r\n\x1a;I     9     9\r\n", {{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutTrimmedList(kMarkerLine + c.index);
    LoadIndex(run_);
    EXPECT_EQ(Loaded(), c.ranges);
  }
}

TEST_F(IndexTest, InsideIndexFailures) {
  struct Case {
    const char* what;
    std::string tail;  // what follows the kept lines of the list
    std::string message;
  };
  // The search runs upwards and stops at the first line beginning with ";S", so such a line below
  // the marker hides it. The line after the marker must be exactly ";I"; where the file ends at
  // the marker, an empty line is read in its place. Of five numbers the fifth is a start whose
  // count word is empty, which is no number.
  const std::vector<Case> cases{
      {"a ;S comment line is met first", ";S just a comment\r\n", "NodeList indexes not found."},
      {"a ;S line after the marker", kMarkerLine + ";I\r\n;Sx\r\n", "NodeList indexes not found."},
      {"header is not ;I", kMarkerLine + ";I     1     2\r\n", "NodeList inside index corrupt."},
      {"header missing", kMarkerLine, "NodeList inside index corrupt."},
      {"five numbers", kMarkerLine + ";I\r\n;I     1     2     3     4     5\r\n",
       "NodeList inside index corrupt."},
      {"a word that is no number", kMarkerLine + ";I\r\n;I     1    2x\r\n",
       "NodeList inside index corrupt."},
      // The list would hold no header: its first kept line is not full-list line 1.
      {"first range after line 1", kMarkerLine + ";I\r\n;I     2     9\r\n",
       "NodeList inside index corrupt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutTrimmedList(c.tail);
    // No NODELIST.i84 is made in this test, so ReadIndex turns to the index inside the list.
    EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }), c.message);
    EXPECT_EQ(lastExitCode_, 1);
  }
  // No ";S" line anywhere: the search runs into the start of the file.
  MakeFile("NODELIST.184", ";A header\r\n,1,Node\r\n");
  // The search passes both lines, and the next step back from position 0 is answered as a disk
  // read error. The text after "On:" names the operation that failed.
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }), "Disk read error. On: Searching inside Index.");
}

// Counts the entries of /proc/self/fd, one for each open descriptor of this process. The
// descriptor used to list the directory may be among them, but it is so in each call and cancels
// out in a comparison.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Every refusal closes the index file it was reading: none is left open by a stop.
TEST_F(IndexTest, RefusedIndexesLeaveNoFileOpen) {
  // Taken after SetUp, so the open log file is in both counts.
  const std::size_t before = OpenDescriptors();
  PutTrimmedList(kMarkerLine + ";I\r\n;I     1    2x\r\n");
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }), "NodeList inside index corrupt.");
  PutTrimmedList(";S just a comment\r\n");
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }), "NodeList indexes not found.");
  // From here on the outside file is the one read; it breaks off 3 bytes into its second record.
  // ReadIndex has returned, and its File objects are gone, before LoadIndex stops the run.
  MakeFile("NODELIST.i84", Record(1, 2) + "xyz");
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }), "Index file damaged.");
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(IndexTest, MoreRangesThanTheTablesHoldAreRefused) {
  std::string records;
  // Starts run 1, 3, 5 and so on. The first is 1, as the header check wants, and the last, 2559 *
  // 2 + 1 = 5119, fits in 16 bits.
  for (std::size_t i = 0; i < state::kMaxRanges; ++i) {
    records += Record(static_cast<int>(i * 2 + 1), 1);
  }
  PutTrimmedList("");
  MakeFile("NODELIST.i84", records);
  LoadIndex(run_);
  // Tables filled to the last entry are still accepted; only the next range is refused.
  EXPECT_EQ(run_.ranges.rangeCount, state::kMaxRanges);

  MakeFile("NODELIST.i84", records + Record(9999, 1));
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }),
            "NodeList index holds more than 2560 ranges. Index too large.");
  // The range too many is refused before it is stored, so the count stays at the limit and nothing
  // is written past the tables.
  EXPECT_EQ(run_.ranges.rangeCount, state::kMaxRanges);

  // While the outside file exists it is preferred, and the inside index would not be reached.
  fs::remove(At("NODELIST.i84"));
  std::string index = kMarkerLine + ";I\r\n";
  // Runs to kMaxRanges inclusive, one range more than fits. Single spaces will do between the
  // numbers, since the loader splits the line into words and does not go by columns.
  for (std::size_t i = 0; i <= state::kMaxRanges; ++i) {
    index += ";I " + std::to_string(i * 2 + 1) + " 1\r\n";
  }
  PutTrimmedList(index);
  EXPECT_EQ(FatalMessage([&] { LoadIndex(run_); }),
            "NodeList index holds more than 2560 ranges. Index too large.");
}

// Thirteen ranges: marker, header line, two full data lines and one with the last range.
TEST_F(IndexTest, InsideIndexWrittenAndReadBack) {
  Ranges ranges;
  for (int i = 0; i < 13; ++i) {
    ranges.emplace_back(1 + i * 100, 10 + i);
  }
  // A five-digit start leaves one blank in its field of 6, which still keeps it apart from the
  // text before it.
  ranges[12] = {40000, 7};
  SetNewRanges(ranges);
  run_.config.InsideIndex = true;
  MakeFile("NODELIST.i91", Record(1, 1));  // left from an older list of the same day number
  // WriteIndex appends an inside index to newNodeListFile, so the list has to be created and its
  // last kept line written first; closing it is left to the caller.
  text::AssignText(run_.newNodeListFile, At("NODELIST.191"));
  ASSERT_EQ(text::CreateText(run_.newNodeListFile), platform::kIoOk);
  ASSERT_EQ(text::WriteLine(run_.newNodeListFile, ",1,Last_kept_line"), platform::kIoOk);
  WriteIndex(run_);
  ASSERT_EQ(text::CloseText(run_.newNodeListFile), platform::kIoOk);

  // After five ranges a line has 2 + 60 = 62 characters and takes another; after six it has 74,
  // which is over 70, so the next range begins a new line. Thirteen ranges thus make lines of 6, 6
  // and 1.
  const std::string expected =
      ",1,Last_kept_line\r\n" + kMarkerLine +
      ";I\r\n"
      ";I     1    10   101    11   201    12   301    13   401    14   501    15\r\n"
      ";I   601    16   701    17   801    18   901    19  1001    20  1101    21\r\n"
      ";I 40000     7\r\n";
  EXPECT_EQ(Contents("NODELIST.191"), expected);
  // Had the old outside file stayed, the LoadIndex below would read its single range in place of
  // the index just written.
  EXPECT_FALSE(fs::exists(At("NODELIST.i91")));
  EXPECT_NE(LogText().find("New inside index created.\r\n"), std::string::npos);

  // The list just written becomes the current one, so LoadIndex opens NODELIST.191.
  run_.currentExtension = "191";
  LoadIndex(run_);
  EXPECT_EQ(Loaded(), ranges);
}

TEST_F(IndexTest, InsideIndexWithoutRanges) {
  run_.config.InsideIndex = true;
  SetNewRanges({});
  text::AssignText(run_.newNodeListFile, At("NODELIST.191"));
  ASSERT_EQ(text::CreateText(run_.newNodeListFile), platform::kIoOk);
  WriteIndex(run_);
  ASSERT_EQ(text::CloseText(run_.newNodeListFile), platform::kIoOk);
  // With no ranges the marker and the header line are still written, a form LoadIndex reads back
  // as zero ranges.
  EXPECT_EQ(Contents("NODELIST.191"), kMarkerLine + ";I\r\n");
}

TEST_F(IndexTest, OutsideIndexWrittenBesideTheNewList) {
  run_.config.InsideIndex = false;
  SetNewRanges({{1, 120}, {300, 45}, {40000, 2}});
  // Longer than the 12 bytes to come, so an overwrite in place would leave its tail behind the new
  // records.
  MakeFile("NODELIST.i91", "an older file of the same name, longer than the new one");
  text::AssignText(run_.newNodeListFile, At("NODELIST.191"));
  ASSERT_EQ(text::CreateText(run_.newNodeListFile), platform::kIoOk);
  ASSERT_EQ(text::WriteLine(run_.newNodeListFile, ",1,Last_kept_line"), platform::kIoOk);
  WriteIndex(run_);
  ASSERT_EQ(text::CloseText(run_.newNodeListFile), platform::kIoOk);

  EXPECT_EQ(Contents("NODELIST.191"), ",1,Last_kept_line\r\n");  // the text ends with its last line
  // The length is given because the bytes contain zeros, at which a plain literal would end. 300
  // is 0x012c, stored as 2c 01, and 40000 is 0x9c40, stored as 40 9c.
  const std::string expected{
      "\x01\x00\x78\x00"
      "\x2c\x01\x2d\x00"
      "\x40\x9c\x02\x00",
      12};
  EXPECT_EQ(Contents("NODELIST.i91"), expected);
  // The whole directory is listed to show that the temporary file is gone after the rename.
  // Sorting goes by byte value, so capitals come before small letters.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NODELIST.191", "NODELIST.i91", "dorvane.log"}));
  EXPECT_NE(LogText().find("New outside index file created.\r\n"), std::string::npos);
}

// The new outside index goes to a temporary name first: a disk that cannot take it leaves the
// file of the final name as it was and no partial index beside it.
TEST_F(IndexTest, OutsideIndexOnAFullDiskLeavesTheFileOfItsNameAlone) {
  const std::string full = At("full");
  fs::create_directory(full);
  // A file system of its own that is small enough to fill. Where it cannot be mounted, the test is
  // skipped.
  const support::SmallTmpfs tmpfs(full, "64k");
  if (!tmpfs.mounted) {
    GTEST_SKIP() << tmpfs.whyNot;
  }
  MakeFile("full/NODELIST.i91", "the index of an older list of the same day number");
  // Fills the tmpfs to its last page: what does not fit is not written.
  std::ofstream(At("full/filler"), std::ios::binary) << std::string(128 * 1024, 'x');
  run_.config.InsideIndex = false;
  // Path and list name are joined as they stand, so the path has to end with the separator.
  run_.config.NodeListPath = full + "/";
  SetNewRanges({{1, 120}, {300, 45}});

  // The temporary file can still be created; it is its 8 bytes of records that find no room, hence
  // the message about writing.
  EXPECT_EQ(FatalMessage([&] { WriteIndex(run_); }), "Error writing index file.");
  EXPECT_EQ(Contents("full/NODELIST.i91"), "the index of an older list of the same day number");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(full)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The failed temporary file has been removed as well; only the old index and the filler remain.
  EXPECT_EQ(names, (std::vector<std::string>{"NODELIST.i91", "filler"}));
}

TEST_F(IndexTest, OutsideIndexThatCannotBeCreated) {
  run_.config.InsideIndex = false;
  // The directory does not exist, so creating the temporary file already fails and the run stops
  // before any record is written.
  run_.config.NodeListPath = At("missing") + "/";
  SetNewRanges({{1, 1}});
  EXPECT_EQ(FatalMessage([&] { WriteIndex(run_); }), "Error creating index file.");
  EXPECT_EQ(lastExitCode_, 1);
}

}  // namespace
}  // namespace nodeindex
