// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate/discovery.h"

#include <gtest/gtest.h>

#include "locate/survey.h"

#include <filesystem>
#include <functional>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/memory.h"
#include "state/run.h"
#include "support/scratch.h"
#include "support/stop.h"
#include "text/textfile.h"

namespace locate {
namespace {

namespace fs = std::filesystem;

// Counted in words, the year is word 8 and the day number word 12, the two that discovery reads;
// weekday and date are fixed filler. The day is passed as text so that a test can write "5" as
// well as "005".
std::string Header(int year, const std::string& day) {
  return ";A FidoNet Nodelist for Friday, January 3, " + std::to_string(year) + " -- Day number " +
         day + " : 12345";
}

std::string List(int year, const std::string& day) {
  return Header(year, day) + "\r\n;A\r\n,1,Some_BBS,Somewhere,A_Sysop,-Unpublished-,300,XA\r\n";
}

// Each test gets its own list directory, an open log and a captured console, and runs discovery on
// run_. The helpers then hold the result against the survey, so a change to one of the two that
// the other does not follow fails here.
class DiscoveryTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    fs::create_directories(At("list"));
    // The closing slash is needed because discovery appends file names directly to the path.
    run_.config.NodeListPath = At("list") + "/";
    run_.sectionListName = "NODELIST";
    run_.log.enabled = true;
    ASSERT_EQ(platform::Create(run_.log.file, At("dorvane.log")), platform::kIoOk);
    platform::SetConsoleForTest(&console_, false);
  }
  void TearDown() override {
    // The console hook points into this fixture and the memory limit outlives a test, so both are
    // undone before the next one starts.
    platform::SetConsoleForTest(nullptr, false);
    platform::SetLargestFreeBlockForTest(std::nullopt);
    // A test may end with the list open or, after a stop in the scan, closed.
    if (text::IsOpen(run_.nodeListFile)) {
      (void)text::CloseText(run_.nodeListFile);
    }
    (void)platform::Close(run_.log.file);
  }
  void PutList(const std::string& name, const std::string& bytes) const {
    MakeFile("list/" + name, bytes);
  }
  std::string LogText() const { return Contents("dorvane.log"); }
  // Reading moves the file on, so the first call after discovery shows where discovery left it.
  std::string NextLine() {
    std::string line;
    EXPECT_EQ(text::ReadLine(run_.nodeListFile, line), platform::kIoOk);
    return line;
  }
  // Runs discovery, which must stop the run; answers the fatal message shown. The survey of the
  // status report, which never stops, must name the same failure, with the same lines after it
  // and the same exit code.
  std::string FatalMessage() {
    // The survey runs first, on the same files, and the console is cleared after it, so that what
    // is searched below comes from discovery alone.
    const ListSurvey survey = SurveyCurrentNodeList(run_.config, run_.sectionListName);
    console_.clear();
    exitCode_ = support::StopCode([&] { FindCurrentNodeList(run_); });
    if (exitCode_ == support::kNoStop) {
      // When discovery goes through, the survey must not name a failure either.
      EXPECT_FALSE(survey.failure);
      return "(no stop)";
    }
    const std::string message = support::FatalMessageIn(console_);
    if (!survey.failure) {
      // Returns early because the comparisons below look inside survey.failure, which is empty
      // here.
      ADD_FAILURE() << "the survey names no failure";
      return message;
    }
    EXPECT_EQ(survey.failure->text, message);
    EXPECT_EQ(survey.failure->details, DetailsShown());
    EXPECT_EQ(survey.failure->exitCode, exitCode_);
    return message;
  }
  // The console's lines after the fatal message's.
  std::vector<std::string> DetailsShown() const {
    std::vector<std::string> lines;
    // Starts at the line feed that ends the fatal message, and each round takes the text between
    // two line feeds. For "? FATAL ERROR: x\nabc\n" that gives "abc", after which at + 1 equals
    // the size and the loop ends. Without a fatal message both searches give npos and the result
    // is empty.
    std::size_t at = console_.find('\n', console_.find("? FATAL ERROR: "));
    while (at != std::string::npos && at + 1 < console_.size()) {
      const std::size_t end = console_.find('\n', at + 1);
      lines.push_back(console_.substr(at + 1, end - at - 1));
      at = end;
    }
    return lines;
  }
  // The first line after the fatal message's.
  std::string DetailShown() const {
    const std::vector<std::string> lines = DetailsShown();
    return lines.empty() ? "(none)" : lines.front();
  }
  // The survey names the list that discovery opened, and says nothing on the console.
  void ExpectSurveyAgrees(const std::string& header) {
    const std::string before = console_;
    const ListSurvey survey = SurveyCurrentNodeList(run_.config, run_.sectionListName);
    EXPECT_FALSE(survey.failure);
    EXPECT_EQ(survey.name, run_.sectionListName + "." + run_.currentExtension);
    EXPECT_EQ(survey.year, run_.currentYear);
    EXPECT_EQ(survey.dayNumber, run_.currentDayNumber);
    EXPECT_EQ(survey.trimmed, run_.trimmedList);
    EXPECT_EQ(survey.header, header);
    EXPECT_EQ(console_, before);
  }

  state::Run run_;
  std::string console_;
  int exitCode_ = 0;
};

// Day 3 is the lowest of the three day numbers, so it can win only if the year is compared first.
TEST_F(DiscoveryTest, NewestByHeaderAcrossTheYearBoundary) {
  PutList("NODELIST.360", List(1994, "360"));
  PutList("NODELIST.003", List(1995, "003"));
  PutList("NODELIST.352", List(1994, "352"));
  FindCurrentNodeList(run_);

  EXPECT_EQ(run_.currentExtension, "003");
  EXPECT_EQ(run_.currentYear, 1995);
  EXPECT_EQ(run_.currentDayNumber, 3);
  EXPECT_FALSE(run_.trimmedList);
  // The same dots differ by target: the console text holds them as U+00B7, the log keeps the raw
  // CP437 byte 250 and ends its line with CR LF.
  EXPECT_EQ(console_,
            "   Current NodeList \u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7 "
            "NODELIST.003\n");
  EXPECT_NE(LogText().find("  Current NodeList \xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa "
                           "NODELIST.003\r\n"),
            std::string::npos);
  EXPECT_EQ(LogText().substr(0, 2), "~ ");
  // Open with the full buffer, standing at line 1.
  EXPECT_TRUE(text::IsOpen(run_.nodeListFile));
  EXPECT_EQ(run_.nodeListFile.bufferSize, text::kFullBufferSize);
  EXPECT_EQ(NextLine(), Header(1995, "003"));
  EXPECT_FALSE(fs::exists(At("list/nodelist.chk")));  // the probe is gone
  ExpectSurveyAgrees(Header(1995, "003"));
}

TEST_F(DiscoveryTest, NonNumericExtensionsArePassedOver) {
  PutList("NODELIST.184", List(2026, "184"));
  // These cover letters in the extension, no extension at all and another base name. Reading one
  // of them would stop the run as damaged, so reaching the check below proves they were not
  // opened.
  for (const char* other : {"NODELIST.BAK", "NODELIST.A12", "NODELIST.i84", "NODELIST",
                            "NODELIST.1x4", "NODEDIFF.191"}) {
    PutList(other, "junk that would be damaged if read");
  }
  FindCurrentNodeList(run_);
  EXPECT_EQ(run_.currentExtension, "184");
}

TEST_F(DiscoveryTest, ScanFailures) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;
  };
  // In the header without the network's name all words move up by one, so word 8 is "--" where a
  // year must stand. The two cases of a wrong extension have readable dates and fail only on the
  // comparison with the file's name.
  const std::vector<Case> cases{
      {"an empty list beside a newer valid one",
       {{"NODELIST.200", ""}, {"NODELIST.207", List(2026, "207")}},
       "NodeList.200 damaged."},
      {"a header without the network name (the year is word 7)",
       {{"NODELIST.232", ";A  Nodelist for Friday, August 20, 2021 -- Day number 232 : 57537\r\n"}},
       "NodeList.232 damaged."},
      {"a header of fewer than 12 words",
       {{"NODELIST.184", ";A FidoNet Nodelist 2026\r\n"}},
       "NodeList.184 damaged."},
      {"day number 185 in NODELIST.184",
       {{"NODELIST.184", List(2026, "185")}},
       "NodeList.184 have wrong file extension or damaged data."},
      {"day number 5 in NODELIST.005",
       {{"NODELIST.005", List(2026, "5")}},
       "NodeList.005 have wrong file extension or damaged data."},
      {"no list at all", {{"NODELIST.BAK", List(2026, "184")}}, "Can't find a NodeList file."},
  };
  // The files on disk are named NODELIST, so these cases also need the search to disregard case.
  run_.sectionListName = "NodeList";  // messages carry the name as configured
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A list left from the case before would be a candidate in this one.
    fs::remove_all(At("list"));
    fs::create_directories(At("list"));
    for (const auto& [name, bytes] : c.files) {
      PutList(name, bytes);
    }
    EXPECT_EQ(FatalMessage(), c.message);
    EXPECT_EQ(exitCode_, 1);
  }
}

TEST_F(DiscoveryTest, TrimmedListIsJudgedByLineThreeAndStandsThere) {
  const std::string fullHeader = Header(2026, "184");
  PutList("NODELIST.184", std::string(kCutMarker) + "\r\n;A Cut for Region 50\r\n" + fullHeader +
                              "\r\n,1,Kept\r\n"
                              ";S From here begin indexes your trimmed Nodelist to end of this "
                              "file\r\n;I\r\n;I     1    12\r\n");
  PutList("NODELIST.177", List(2026, "177"));
  FindCurrentNodeList(run_);
  EXPECT_EQ(run_.currentExtension, "184");
  EXPECT_TRUE(run_.trimmedList);
  EXPECT_EQ(NextLine(), fullHeader);
  // An assertion, so that the elements below are not looked at when no range was loaded.
  ASSERT_EQ(run_.ranges.rangeCount, 1);
  EXPECT_EQ(run_.ranges.oldRanges[0].start, 1);
  EXPECT_EQ(run_.ranges.oldRanges[0].count, 12);
  EXPECT_EQ(run_.ranges.newRanges[0].count, 12);
  ExpectSurveyAgrees(fullHeader);

  // The next pass over a plain list clears the flag again.
  fs::remove(At("list/NODELIST.184"));
  (void)text::CloseText(run_.nodeListFile);
  FindCurrentNodeList(run_);
  EXPECT_EQ(run_.currentExtension, "177");
  EXPECT_FALSE(run_.trimmedList);
  EXPECT_EQ(NextLine(), Header(2026, "177"));
}

TEST_F(DiscoveryTest, ShortExtensionIsOpenedUnderThePaddedName) {
  // The header's "5" equals the extension, so the candidate is accepted; day 5 then becomes "005",
  // and NODELIST.005 does not exist. This is a failed file operation, hence exit code 2 and not 1.
  PutList("NODELIST.5", List(2026, "5"));
  EXPECT_EQ(FatalMessage(), "File not found. On: Open NodeList.");
  EXPECT_EQ(exitCode_, 2);

  PutList("NODELIST.005", List(2025, "005"));  // an older list: NODELIST.5 is the newest
  FindCurrentNodeList(run_);
  EXPECT_EQ(run_.currentExtension, "005");
  // The year is that of NODELIST.5, whose 2026 beats 2025, while the line read next comes from the
  // file opened under the padded name.
  EXPECT_EQ(run_.currentYear, 2026);
  EXPECT_EQ(NextLine(), Header(2025, "005"));  // what the padded name holds
  ExpectSurveyAgrees(Header(2025, "005"));
}

TEST_F(DiscoveryTest, ProbeFailsBeforeAnySearch) {
  PutList("NODELIST.184", List(2026, "184"));
  // The valid list stays in the other directory; the message must speak of the path, not of a
  // missing list.
  run_.config.NodeListPath = At("missing") + "/";
  EXPECT_EQ(FatalMessage(), "Error in NodeList path. Check your configuration file.");
  EXPECT_EQ(DetailShown(), "Directory: " + At("missing") + "/ (No such file or directory)");
  EXPECT_EQ(exitCode_, 1);
  // A file where the directory should be.
  PutList("plainfile", "x");
  // The path now runs through a regular file, so the same message carries another system error in
  // its detail line.
  run_.config.NodeListPath = At("list/plainfile") + "/";
  EXPECT_EQ(FatalMessage(), "Error in NodeList path. Check your configuration file.");
  EXPECT_EQ(DetailShown(), "Directory: " + At("list/plainfile") + "/ (Not a directory)");
}

// Old lists kept for years (DeleteNodeList off) pass 255 files; all of them take part.
TEST_F(DiscoveryTest, MoreThan255CandidatesAllTakePart) {
  for (int day = 1; day <= 300; ++day) {
    // Pads to three digits, as the extension must equal the header's word: 7 gives "007", 42 gives
    // "042".
    const std::string extension = (day < 10 ? "00" : day < 100 ? "0" : "") + std::to_string(day);
    // Only day 290 carries the year 2027. By name it stands behind more than 255 others, so a scan
    // that gave up at that count in name order would miss it.
    PutList("NODELIST." + extension, List(day == 290 ? 2027 : 2026, extension));
  }
  FindCurrentNodeList(run_);
  EXPECT_EQ(run_.currentExtension, "290");
  EXPECT_EQ(run_.currentYear, 2027);
}

TEST_F(DiscoveryTest, BufferShortfallIsReportedAndTheRunGoesOn) {
  PutList("NODELIST.184", List(2026, "184"));
  // The warning's numbers follow from this limit: 20000 bytes given and 12764 lacking make the
  // full 32764.
  platform::SetLargestFreeBlockForTest(20000);
  FindCurrentNodeList(run_);
  EXPECT_EQ(run_.nodeListFile.bufferSize, 20000u);
  EXPECT_NE(console_.find("! WARNING: Not enough memory to allocate full size NodeList input "
                          "buffer.\nBuffer adjusted to 20000. 12764 bytes more need.\n"),
            std::string::npos);
  EXPECT_EQ(NextLine(), Header(2026, "184"));
}

}  // namespace
}  // namespace locate
