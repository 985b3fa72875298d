// SPDX-License-Identifier: GPL-2.0-or-later
#include "choose/waiting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "state/run.h"
#include "support/files.h"
#include "support/scratch.h"

namespace choose {
namespace {

namespace fs = std::filesystem;

// The header of NODELIST.NNN of `year`; the CRC word tells two lists of one day apart.
std::string Header(int day, int year = 2026, const std::string& crc = "12345") {
  const std::string word = (day < 10 ? "00" : day < 100 ? "0" : "") + std::to_string(day);
  return ";A FidoNet Nodelist for Friday, February 13, " + std::to_string(year) +
         " -- Day number " + word + " : " + crc;
}

// A NodeDiff made for the list whose header is `madeFor`.
std::string NodeDiff(const std::string& madeFor) {
  return madeFor + "\r\nD1\r\nA1\r\n;A next list\r\n";
}

const std::string kZip = std::string("PK\x03\x04", 4) + "packed bytes";

struct Expected {
  std::string name;
  std::string state;
  std::string after;
  std::string reason;
};

struct Case {
  const char* what;
  bool pairByHeader;
  std::vector<std::pair<std::string, std::string>> files;  // in NodeDiffPath
  std::vector<Expected> expected;
  std::uint16_t year = 2026;
  std::uint16_t day = 45;
  std::vector<KnownRefusal> refusals = {};
};

// NODELIST.045 of 2026 is current (or the list the case names); unzip's signature is
// configured; NodeDiffPath is in/.
class WaitingTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    fs::create_directories(At("list"));
    fs::create_directories(At("in"));
    run_.config.NodeListPath = At("list/");
    run_.config.NodeDiffPath = At("in/");
    run_.config.ArchiverName[0] = "unzip";
    run_.config.ArchiverSignature[0] = "504B0304";
    run_.sectionListName = "NODELIST";
    run_.sectionDiffName = "NODEDIFF";
    platform::SetConsoleForTest(&console_, false);
  }
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }

  void Check(const Case& c) {
    SCOPED_TRACE(c.what);
    fs::remove_all(At("in"));
    fs::create_directories(At("in"));
    for (const auto& [name, bytes] : c.files) {
      MakeFile("in/" + name, bytes);
    }
    run_.config.PairByHeader = c.pairByHeader;
    const WaitingInput input{
        {{c.year, c.day}, Header(c.day, c.year)}, importsFullLists_, c.refusals};
    const auto before = support::FilesIn(At("in"));
    std::vector<Expected> got;
    for (const WaitingFile& file : ClassifyWaitingFiles(run_, input)) {
      got.push_back(
          {file.name, std::string(WaitingStateName(file.state)), file.after, file.reason});
    }
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name);
      EXPECT_EQ(got[i].state, c.expected[i].state) << got[i].name;
      EXPECT_EQ(got[i].after, c.expected[i].after) << got[i].name;
      EXPECT_EQ(got[i].reason, c.expected[i].reason) << got[i].name;
    }
    EXPECT_EQ(support::FilesIn(At("in")), before);  // nothing unpacked, nothing created
    EXPECT_EQ(console_, "");
  }

  state::Run run_;
  bool importsFullLists_ = false;
  std::string console_;
};

const std::string kOlder = "it is older than the current list";
const std::string kAnotherList = "its first line names another list";
const std::string kNoArchiver = "no configured archiver recognises it";

TEST_F(WaitingTest, WhatTheNextRunWouldDoWithEachFile) {
  const std::vector<Case> cases = {
      {"the week's NodeDiff, the one after it, a used one and files of another kind",
       false,
       {{"NODEDIFF.052", NodeDiff(Header(45))},
        {"NODEDIFF.059", NodeDiff(Header(52))},
        {"NODEDIFF.038", NodeDiff(Header(31))},
        {"NODEDIFF.BAK", NodeDiff(Header(45))},
        {"NODEDIFF.TXT", "notes"}},
       {{"NODEDIFF.038", "old", "", kOlder},
        {"NODEDIFF.052", "next", "", ""},
        {"NODEDIFF.059", "after", "NODEDIFF.052", ""}}},
      {"the week's name, made for another list of the same day",
       false,
       {{"NODEDIFF.052", NodeDiff(Header(45, 2026, "54321"))}},
       {{"NODEDIFF.052", "blocked", "", kAnotherList}}},
      {"a packed NodeDiff, and one made for the list it would give",
       false,
       {{"NODEDIFF.Z52", kZip}, {"NODEDIFF.059", NodeDiff(Header(52))}},
       {{"NODEDIFF.059", "after", "NODEDIFF.Z52", ""}, {"NODEDIFF.Z52", "packed", "", ""}}},
      {"the week's NodeDiff beside an archive of its day: the plain one is taken",
       true,
       {{"NODEDIFF.Z52", kZip}, {"NODEDIFF.052", NodeDiff(Header(45))}},
       {{"NODEDIFF.052", "next", "", ""}, {"NODEDIFF.Z52", "packed", "", ""}}},
      {"a letter-named file that no archiver recognises, without PairByHeader",
       false,
       {{"NODEDIFF.A52", "not an archive"}, {"NODEDIFF.d52", NodeDiff(Header(45))}},
       {{"NODEDIFF.A52", "blocked", "", kNoArchiver},
        {"NODEDIFF.d52", "blocked", "", kNoArchiver}}},
      {"a NodeDiff two weeks on, without PairByHeader",
       false,
       {{"NODEDIFF.059", NodeDiff(Header(45))}},
       {{"NODEDIFF.059", "blocked", "",
         "its day is more than seven days after the current list's (PairByHeader would take it)"}}},
      {"the same with PairByHeader, letter-named ones after it",
       true,
       {{"NODEDIFF.059", NodeDiff(Header(45))},
        {"NODEDIFF.d73", NodeDiff(Header(59))},
        {"NODEDIFF.A80", "not an archive"}},
       {{"NODEDIFF.059", "next", "", ""},
        {"NODEDIFF.A80", "blocked", "", kNoArchiver},
        {"NODEDIFF.d73", "after", "NODEDIFF.059", ""}}},
      {"a NodeDiff of the current list on another weekday",
       true,
       {{"NODEDIFF.050", NodeDiff(Header(45))}},
       {{"NODEDIFF.050", "blocked", "",
         "its day is not a whole number of weeks after the current list's"}}},
      {"two NodeDiffs made for the current list",
       true,
       {{"NODEDIFF.d52", NodeDiff(Header(45))}, {"NODEDIFF.d66", NodeDiff(Header(45))}},
       {{"NODEDIFF.d52", "next", "", ""},
        {"NODEDIFF.d66", "blocked", "", "another waiting NodeDiff comes before it"}}},
      {"a later NodeDiff whose list nothing waiting gives",
       true,
       {{"NODEDIFF.d73", NodeDiff(Header(66))}},
       {{"NODEDIFF.d73", "blocked", "", kAnotherList}}},
      {"across the year's end: the chain goes on in the new year",
       false,
       {{"NODEDIFF.002", NodeDiff(Header(360, 2025))},
        {"NODEDIFF.009", NodeDiff(Header(2, 2026))},
        {"NODEDIFF.016", NodeDiff(Header(9, 2025))}},
       {{"NODEDIFF.002", "next", "", ""},
        {"NODEDIFF.009", "after", "NODEDIFF.002", ""},
        {"NODEDIFF.016", "old", "", kOlder}},
       2025,
       360},
  };
  for (const Case& c : cases) {
    Check(c);
  }
}

// What the last run found out and the report cannot see: the new list of the NodeDiff for the
// current list was rejected (by the log, naming the NodeDiff, or by the kept list alone), so
// nothing after it follows; a packed file held no NodeDiff that applied, so it is passed over.
TEST_F(WaitingTest, WhatTheLastRunFoundOut) {
  const std::string rejected = "its new list was rejected: NODELIST.052 damaged";
  const std::string kept = "its new list was rejected before: kept as NODELIST.052.rejected";
  const std::vector<std::pair<std::string, std::string>> chain = {
      {"NODEDIFF.052", NodeDiff(Header(45))}, {"NODEDIFF.059", NodeDiff(Header(52))}};
  const std::vector<Case> cases = {
      {"the NodeDiff whose new list was rejected, by the log",
       false,
       chain,
       {{"NODEDIFF.052", "blocked", "", rejected}, {"NODEDIFF.059", "blocked", "", kAnotherList}},
       2026,
       45,
       {{"NODEDIFF.052", "NODELIST.052", rejected}}},
      {"the rejected list kept beside, the link an archive",
       false,
       {{"NODEDIFF.Z52", kZip}},
       {{"NODEDIFF.Z52", "blocked", "", kept}},
       2026,
       45,
       {{"", "NODELIST.052", kept}}},
      {"a rejection of another NodeDiff or another list changes nothing",
       false,
       chain,
       {{"NODEDIFF.052", "next", "", ""}, {"NODEDIFF.059", "after", "NODEDIFF.052", ""}},
       2026,
       45,
       {{"NODEDIFF.d52", "NODELIST.052", rejected},
        {"NODEDIFF.059", "NODELIST.059", rejected},
        {"NODEDIFF.052", "", kOlder}}},
      {"a packed file that held no NodeDiff that applied",
       true,
       {{"NODEDIFF.Z52", kZip}, {"NODEDIFF.059", NodeDiff(Header(52))}},
       {{"NODEDIFF.059", "blocked", "", kAnotherList}, {"NODEDIFF.Z52", "blocked", "", kOlder}},
       2026,
       45,
       {{"NODEDIFF.Z52", "", kOlder}}},
  };
  for (const Case& c : cases) {
    Check(c);
  }
}

// With ImportFullLists a newer full list is imported when no NodeDiff applies, and the
// NodeDiffs made for it follow it; an older one is left behind.
TEST_F(WaitingTest, ImportedFullListsAndTheNodeDiffsAfterThem) {
  importsFullLists_ = true;
  Check({"full lists in NodeDiffPath",
         false,
         {{"NODELIST.059", Header(59) + "\r\n,1,Node\r\n"},
          {"NODELIST.031", Header(31) + "\r\n,1,Node\r\n"},
          {"NODEDIFF.066", NodeDiff(Header(59))}},
         {{"NODEDIFF.066", "after", "NODELIST.059", ""},
          {"NODELIST.031", "old", "", kOlder},
          {"NODELIST.059", "import", "", ""}}});
}

// Where the NodeDiffs share the lists' name, the same search finds both: a NodeDiff applies,
// then the full list is imported from the list it gave, then a NodeDiff made for that one.
TEST_F(WaitingTest, ImportsBetweenNodeDiffsOfTheListsName) {
  importsFullLists_ = true;
  run_.sectionListName = "tqwnet";
  run_.sectionDiffName = "tqwnet";
  Check({"NodeDiffs and a full list under one name",
         true,
         {{"tqwnet.d52", NodeDiff(Header(45))},
          {"tqwnet.059", Header(59) + "\r\n,1,Node\r\n"},
          {"tqwnet.d66", NodeDiff(Header(59))}},
         {{"tqwnet.059", "import", "tqwnet.d52", ""},
          {"tqwnet.d52", "next", "", ""},
          {"tqwnet.d66", "after", "tqwnet.059", ""}}});
}

// Where NodeDiffPath is NodeListPath and the NodeDiffs share the lists' name, the lists there
// are the section's own and not waiting files.
TEST_F(WaitingTest, TheListsThemselvesAreNotWaitingWhereBothPathsAreOne) {
  run_.sectionListName = "tqwnet";
  run_.sectionDiffName = "tqwnet";
  run_.config.NodeListPath = At("in/");
  Check({"one directory",
         true,
         {{"tqwnet.045", Header(45) + "\r\n,1,Node\r\n"},
          {"tqwnet.038", Header(38) + "\r\n,1,Node\r\n"},
          {"tqwnet.d52", NodeDiff(Header(45))}},
         {{"tqwnet.d52", "next", "", ""}}});
}

}  // namespace
}  // namespace choose
