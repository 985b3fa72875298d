// SPDX-License-Identifier: GPL-2.0-or-later
// Networks as they are, through the built dorvane: tqwNet's plain NodeDiffs under letter-named
// extensions, issued weeks apart, and its headers without the network's name (PairByHeader);
// full lists arriving in NodeDiffPath, plain and packed (ImportFullLists); and, with both
// settings off, the runs of before on the same trees.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/layout.h"
#include "gen/nodelist_gen.h"
#include "harness.h"
#include "support/ftn.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Ends in '/', so a file name can be appended directly.
const std::string kChain2025 = "tqwnet_nodelist/chain_2025-01-17_to_2025-11-07/";

// Used files deleted (DeleteNodeDiff) or moved to root/old/, their tickets erased; zips
// unpacked.
void DisposeOfUsedFiles(const Scratch& scratch, config::ConfigRecord& record, bool deleteThem) {
  // Changes a record that is already filled, so it is called after NetworkConfig. One flag sets
  // both ways of disposal, which makes deleting and moving alternatives.
  record.DeleteTicFiles = true;
  record.DeleteNodeDiff = deleteThem;
  record.MoveDiffPath = deleteThem ? "" : scratch.Path("old", true);
  // Made in both cases, because the tests list old/ even when used files are deleted and expect it
  // to be empty.
  fs::create_directories(scratch.root / "old");
  UseUnzip(record);
}

// A real list as the program writes it: the same bytes without the final Ctrl-Z.
std::string WrittenForm(const std::string& realFile) {
  std::string bytes = ReadFile(RealDataPath(realFile));
  // The empty test comes first because back() is undefined on an empty string. Lists that are
  // imported whole are compared without this step, since they keep their bytes.
  if (!bytes.empty() && bytes.back() == '\x1A') {
    bytes.pop_back();
  }
  return bytes;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return CountOf(lines, line) > 0;
}

// The console from the first pass on, after the banner.
std::vector<std::string> ConsoleOfThePasses(const RunOutcome& outcome) {
  // If the marker line is missing, the result is empty, and the comparison in the test fails with
  // the console printed beside it.
  const auto first =
      std::find(outcome.consoleLines.begin(), outcome.consoleLines.end(), "Files to process");
  return std::vector<std::string>(first, outcome.consoleLines.end());
}

// The log after its run header (the blank line and the "----------" line before the events).
std::vector<std::string> LogLines(const Scratch& scratch) {
  std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  const auto header = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("----------", 0) == 0;
  });
  // Erases up to and including the dashed line. Without such a line the range is empty and the
  // whole log stays, so its events are still compared.
  log.erase(log.begin(), header == log.end() ? header : header + 1);
  return log;
}

// ---------------------------------------------------------------------------------------------
// Real chains: every NodeDiff in NodeDiffPath as the network named it, applied in one run.

struct RealChain {
  // Ends in '/', unlike a folder taken from parent_path, as file names are appended without a
  // separator.
  std::string folder;
  std::string firstList;
  std::vector<std::string> diffs;  // in the order they apply
  // Serves twice: as the only name expected in list/ at the end, and as the real file whose bytes
  // the result must equal.
  std::string lastList;
};

void PrintTo(const RealChain& chain, std::ostream* out) {
  *out << chain.folder << chain.firstList << " to " << chain.lastList;
}

std::string ChainName(const ::testing::TestParamInfo<RealChain>& chain) {
  // Dropping the seven characters of "tqwnet." leaves the day, as in From_017_to_311. GoogleTest
  // accepts only letters, digits and underscores in a test name, so the dot could not stay, and
  // names must differ within the suite.
  return "From_" + chain.param.firstList.substr(7) + "_to_" + chain.param.lastList.substr(7);
}

class RealChainByHeader : public ::testing::TestWithParam<RealChain> {};

// The whole chain lies in in/ before a single run starts, so the program has to find the order
// itself. Sorting by name would not give it: tqwnet.d15 sorts before tqwnet.d59 but applies after
// it.
TEST_P(RealChainByHeader, AppliesEveryNodeDiffWithAGoodCrcAndGivesTheRealLastList) {
  const RealChain& chain = GetParam();
  Scratch scratch;
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  // Without this setting the first chain below finds no NodeDiff at all, as the SettingsOff cases
  // show.
  record.PairByHeader = true;
  // With both deletions on, the intermediate lists and used NodeDiffs must be gone at the end,
  // which is what the checks of list/ and in/ rely on.
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  CopyRealData(chain.folder + chain.firstList, scratch.Path("list/" + chain.firstList));
  for (const std::string& diff : chain.diffs) {
    CopyRealData(chain.folder + diff, scratch.Path("in/" + diff));
  }

  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  std::vector<std::string> taken;
  for (const std::string& line : outcome.consoleLines) {
    // rfind with position 0 matches only at the start of the line. The name is what follows the
    // last space, which works because these file names contain none.
    if (line.rfind("   Current NodeDiff ········· ", 0) == 0) {
      taken.push_back(line.substr(line.rfind(' ') + 1));
    }
  }
  // Compares the order as well as the set, so a NodeDiff skipped, repeated or taken too early
  // fails here.
  EXPECT_EQ(taken, chain.diffs) << outcome.console;
  const std::vector<std::string> log = LogLines(scratch);
  const int steps = static_cast<int>(chain.diffs.size());
  // One CRC line and one success line are expected for each NodeDiff: ten of each for the chain of
  // ten.
  EXPECT_EQ(CountOf(log, "+ hh:mm:ss  CRC Ok."), steps);
  EXPECT_EQ(CountOf(log, "+ hh:mm:ss  " + kSuccess), steps);
  // Log lines that begin with "! " are warnings, and a chain that applies cleanly gives none.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.rfind("! ", 0) == 0; }),
            0);
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{chain.lastList});
  EXPECT_EQ(ReadFile(scratch.Path("list/" + chain.lastList)),
            WrittenForm(chain.folder + chain.lastList));
  EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
}

// The extension is a letter and the last two digits of the day: 017 and 42 days make 059, so d59,
// and 56 more make 115, so d15. Two digits leave the hundreds open, as d15 could also be day 015,
// 215 or 315, so the name alone does not settle which list a NodeDiff follows.
INSTANTIATE_TEST_SUITE_P(
    Tqwnet, RealChainByHeader,
    ::testing::Values(
        // Weeks skipped: 42, 56, 7, 14, 35, 28, 35, 56, 7 and 14 days from one list to the next.
        RealChain{kChain2025,
                  "tqwnet.017",
                  {"tqwnet.d59", "tqwnet.d15", "tqwnet.d22", "tqwnet.d36", "tqwnet.d71",
                   "tqwnet.d99", "tqwnet.d34", "tqwnet.d90", "tqwnet.d97", "tqwnet.d11"},
                  "tqwnet.311"},
        RealChain{
            "tqwnet_nodelist/chain_2026-01-02_to_2026-08-21/",
            "tqwnet.002",
            {"tqwnet.d23", "tqwnet.d30", "tqwnet.d51", "tqwnet.d65", "tqwnet.d79", "tqwnet.d93",
             "tqwnet.d35", "tqwnet.d42", "tqwnet.d63", "tqwnet.d84", "tqwnet.d98", "tqwnet.d33"},
            "tqwnet.233"},
        // ";A  Nodelist for Friday, August 20, 2021 -- Day number 232 : 57537": no network name.
        RealChain{"tqwnet_nodelist/chain_2021-08-20_to_2021-08-27/",
                  "tqwnet.232",
                  {"tqwnet.d39"},
                  "tqwnet.239"}),
    ChainName);

// ---------------------------------------------------------------------------------------------
// With both settings off the same trees give the runs of before, also from a record whose
// reserved range holds bytes another editor left there.

struct OffTree {
  // Only a label for reports; the run does not depend on it.
  std::string what;
  // A function and not a finished tree, because the test fills a fresh scratch for each of its two
  // passes.
  std::function<void(const Scratch&)> make;
  int exitCode;
  std::vector<std::string> console;  // from "Files to process" on
  std::vector<std::string> log;      // after the run header
};

void PrintTo(const OffTree& tree, std::ostream* out) {
  *out << tree.what;
}

// The list becomes the current one in list/, and the rest goes to in/ as newly arrived. Names are
// kept, so a letter-named file stays letter-named.
void CopyChain(const Scratch& scratch, const std::string& folder, const std::string& list,
               const std::vector<std::string>& arrived) {
  CopyRealData(folder + list, scratch.Path("list/" + list));
  for (const std::string& name : arrived) {
    CopyRealData(folder + name, scratch.Path("in/" + name));
  }
}

// The complete console of a run that finds nothing to apply. It is compared as a whole, so one
// additional line, such as a notice about a file passed over, is a failure.
std::vector<std::string> NoNodeDiffConsole(const std::string& list) {
  return {"Files to process", "   Current NodeList ········· " + list, kNoDiff, "",
          "Thank you for using Dorvane !"};
}

std::vector<std::string> NoNodeDiffLog(const std::string& list) {
  // The log holds the leader dots as single 0xFA bytes, while the console lines show them as "·".
  // A space has to follow the last escape, because a hexadecimal digit there would be read as part
  // of it.
  return {"~ hh:mm:ss  Current NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA " + list,
          "+ hh:mm:ss  " + kNoDiff};
}

std::vector<OffTree> OffTrees() {
  return {
      {"the 2025 chain",
       [](const Scratch& s) {
         // The nearest NodeDiff is 42 days after the list. With the setting off it is not even
         // mentioned, so the expected output is that of an empty in/.
         CopyChain(s, kChain2025, "tqwnet.017",
                   {"tqwnet.d59", "tqwnet.d15", "tqwnet.d22", "tqwnet.d36", "tqwnet.d71",
                    "tqwnet.d99", "tqwnet.d34", "tqwnet.d90", "tqwnet.d97", "tqwnet.d11"});
       },
       0, NoNodeDiffConsole("tqwnet.017"), NoNodeDiffLog("tqwnet.017")},
      {"a letter-named NodeDiff seven days on",
       [](const Scratch& s) { CopyChain(s, kChain2025, "tqwnet.115", {"tqwnet.d22"}); },
       0,
       {"Files to process", "   Current NodeList ········· tqwnet.115",
        "   Packed NodeDiff detected · tqwnet.d22 Archiver not recognized.", kNoDiff, "",
        "Thank you for using Dorvane !"},
       {"~ hh:mm:ss  Current NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA tqwnet.115",
        "! hh:mm:ss     Packed NodeDiff detected \xFA tqwnet.d22 Archiver not recognized.",
        "+ hh:mm:ss  " + kNoDiff}},
      {"a 2021 list without the network's name",
       [](const Scratch& s) {
         // The same list and NodeDiff apply in the third chain above, where PairByHeader is on.
         // Here the run ends with code 1 before it logs a current list.
         CopyChain(s, "tqwnet_nodelist/chain_2021-08-20_to_2021-08-27/", "tqwnet.232",
                   {"tqwnet.d39"});
       },
       1,
       {"Files to process", "? FATAL ERROR: tqwnet.232 damaged.", "",
        "Thank you for using Dorvane !"},
       {"? hh:mm:ss  tqwnet.232 damaged."}},
      {"a full list arrived after missed weeks",
       [](const Scratch& s) {
         // Day 290 is a full list and d97 the NodeDiff that follows it. With ImportFullLists off
         // neither is used, and the list of day 017 stays current.
         CopyChain(s, kChain2025, "tqwnet.017", {"tqwnet.290", "tqwnet.d97"});
       },
       0, NoNodeDiffConsole("tqwnet.017"), NoNodeDiffLog("tqwnet.017")},
  };
}

class SettingsOff : public ::testing::TestWithParam<OffTree> {};

// Each tree is run twice, from a record as encoded and from one whose reserved bytes are all 0xFF,
// and both runs must give the same output. This shows that leftover bytes in that range do not
// switch the new settings on.
TEST_P(SettingsOff, TheSameTreesGiveTheRunsOfBefore) {
  const OffTree& tree = GetParam();
  for (const bool undefinedRange : {false, true}) {
    SCOPED_TRACE(undefinedRange ? "reserved range 0xFF" : "reserved range zero");
    Scratch scratch;
    const config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
    tree.make(scratch);
    RunOptions options;
    if (undefinedRange) {
      config::RecordBytes bytes = config::EncodeRecord(record);
      // Fills bytes 484 to 780, as the end of the range is exclusive: 297 bytes. The change is
      // made to the encoded copy, and the record itself stays as it was.
      std::fill(bytes.begin() + 484, bytes.begin() + 781, 0xFF);
      WriteFile(scratch.Path("other.cfg"), std::string(bytes.begin(), bytes.end()));
      // The altered bytes reach the run through the /C argument, which names the file just
      // written.
      options.arguments = {"/C" + scratch.Path("other.cfg")};
    }
    // Taken after the tree is made and before the run, so the last check shows that nothing was
    // removed from in/ or added to it.
    const std::vector<std::string> before = FilesIn(scratch.root / "in");
    const RunOutcome outcome = RunDorvane(scratch, record, options);
    EXPECT_EQ(outcome.exitCode, tree.exitCode);
    EXPECT_EQ(ConsoleOfThePasses(outcome), tree.console) << outcome.console;
    EXPECT_EQ(LogLines(scratch), tree.log);
    EXPECT_EQ(FilesIn(scratch.root / "in"), before);
  }
}

// No name function is given, so GoogleTest numbers the cases, and PrintTo supplies the text that
// tells them apart in a report.
INSTANTIATE_TEST_SUITE_P(Tqwnet, SettingsOff, ::testing::ValuesIn(OffTrees()));

// ---------------------------------------------------------------------------------------------
// The look-ahead on generated lists: a list of `year` and `day`, and a NodeDiff that gives the
// same nodes under the header of a later day.

struct LaterList {
  std::vector<std::string> next;
  std::vector<std::string> diff;
};

LaterList ListOfDay(const testgen::NodeListText& old, std::uint16_t year, std::uint16_t day) {
  LaterList later;
  later.next = old.lines;
  // The CRC in a header covers the lines after the first. Those do not change here, so the CRC of
  // the old lines is right for the new header too.
  later.next[0] = testgen::NodeListHeader("FidoNet", year, day, testgen::NodeListCrc(old.lines));
  // The first line names the list that the NodeDiff applies to. D1 and A1 then replace the header,
  // and the last command copies the rest: a list of 61 lines gives C60.
  later.diff = {old.lines[0], "D1", "A1", later.next[0],
                "C" + std::to_string(old.lines.size() - 1)};
  return later;
}

// The list NODELIST.NNN of `year` and `day` in list/, and the NodeDiff to the same nodes under
// the header of `later`, packed by the real zip as `member` into in/`archive`.
LaterList ZippedNodeDiff(const Scratch& scratch, std::uint32_t seed, std::uint16_t year,
                         std::uint16_t day, std::uint16_t later, const std::string& member,
                         const std::string& archive) {
  const testgen::NodeListText list = testgen::GenerateNodeList(seed, 60, year, day);
  WriteFile(scratch.Path("list/NODELIST." + testgen::DayExtension(day)),
            testgen::FileBytes(list.lines, true));
  const LaterList next = ListOfDay(list, year, later);
  WriteFile(scratch.Path("pack/" + member), testgen::FileBytes(next.diff));
  Zip(scratch.root / "pack", member, scratch.Path("in/" + archive));
  return next;
}

TEST(PairByHeader, LooksAheadAcrossTheYearsEnd) {
  // Days past the end of the year wrap by its length: 360 and 14 make 374, which is day 9 after
  // 365 days but day 8 after 366. In the same way 300 and 364 make 664, which is day 299. A wrong
  // leap year would miss the file by one day.
  const struct {
    std::uint16_t year, day;
    std::string diffName;  // weeks later, in the next year
    std::uint16_t nextYear, nextDay;
  } cases[] = {
      {2025, 360, "NODEDIFF.009", 2026, 9},    // 14 days; 2025 has 365
      {2024, 360, "NODEDIFF.d08", 2025, 8},    // 14 days; 2024 has 366
      {2025, 300, "NODEDIFF.299", 2026, 299},  // 364 days, the farthest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.diffName);
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    record.PairByHeader = true;
    const testgen::NodeListText list = testgen::GenerateNodeList(12, 60, c.year, c.day);
    const std::string listName = "NODELIST." + testgen::DayExtension(c.day);
    const std::string nextName = "NODELIST." + testgen::DayExtension(c.nextDay);
    WriteFile(scratch.Path("list/" + listName), testgen::FileBytes(list.lines, true));
    const LaterList later = ListOfDay(list, c.nextYear, c.nextDay);
    WriteFile(scratch.Path("in/" + c.diffName), testgen::FileBytes(later.diff));
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· " + c.diffName)) << outcome.console;
    // The new list is named as current in a later pass, which shows that the run carried on from
    // the list it had just made.
    EXPECT_TRUE(HasLine(outcome, "   Current NodeList ········· " + nextName)) << outcome.console;
    EXPECT_EQ(ReadFile(scratch.Path("list/" + nextName)), testgen::FileBytes(later.next));
  }
}

TEST(PairByHeader, TheFirstMatchingDayWins) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.PairByHeader = true;
  record.DeleteNodeList = true;
  const testgen::NodeListText list = testgen::GenerateNodeList(13, 60, 2025, 45);
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(list.lines, true));
  // Both were made for NODELIST.045: the one of day 059 (letter-named) comes first.
  const LaterList first = ListOfDay(list, 2025, 59);
  // Day 59 is 14 days after day 45 and day 66 is 21, so both are whole weeks away and both first
  // lines fit the current list.
  const LaterList second = ListOfDay(list, 2025, 66);
  WriteFile(scratch.Path("in/NODEDIFF.066"), testgen::FileBytes(second.diff));
  WriteFile(scratch.Path("in/NODEDIFF.d59"), testgen::FileBytes(first.diff));

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· NODEDIFF.d59")) << outcome.console;
  // Once day 059 is current, the first line of this NodeDiff no longer matches, so it must not be
  // applied as a second step.
  EXPECT_FALSE(HasLine(outcome, "   Current NodeDiff ········· NODEDIFF.066"));
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.059"});
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.059")), testgen::FileBytes(first.next));
  // Age is judged by the first line and not by the name: the file is called 066, but it was made
  // for day 045, which is before the new current day 059.
  EXPECT_EQ(CountOf(LogLines(scratch),
                    "! hh:mm:ss  NODEDIFF.066 not applied: it is older than the current list."),
            1);
}

// Whatever its name, a file whose first line is not the current list's is never applied; the
// log says once why each was not.
TEST(PairByHeader, ANodeDiffForAnotherListIsNeverAppliedAndTheLogSaysWhy) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.PairByHeader = true;
  // Gives the run a configured archiver, so that NODEDIFF.D80 is refused because its contents are
  // not recognised and not because there was nothing to try.
  UseUnzip(record);
  const testgen::NodeListText list = testgen::GenerateNodeList(14, 60, 2025, 45);
  const std::string listBytes = testgen::FileBytes(list.lines, true);
  WriteFile(scratch.Path("list/NODELIST.045"), listBytes);
  const LaterList later = ListOfDay(list, 2025, 52);
  // Changes a copy and leaves the commands as they were, so the first line is the only thing wrong
  // with the files made from it.
  const auto diffWithFirstLine = [&](const std::string& firstLine) {
    std::vector<std::string> diff = later.diff;
    diff[0] = firstLine;
    return testgen::FileBytes(diff);
  };
  const testgen::NodeListText full = testgen::GenerateNodeList(15, 60, 2025, 73);
  // The first five names lie whole weeks after day 45 (7, 14, 21, 35 and 28 days), so those files
  // are refused for what they contain. The last one has a fitting first line but is five days on.
  // In NODEDIFF.d59 a single trailing space is enough to make it another list, so the lines are
  // compared exactly.
  const struct {
    std::string name;
    std::string bytes;
    std::string reason;
  } files[] = {
      {"NODEDIFF.052", diffWithFirstLine(testgen::NodeListHeader("OtherNet", 2025, 45, 12345)),
       "its first line names another list"},
      {"NODEDIFF.d59", diffWithFirstLine(list.lines[0] + " "), "its first line names another list"},
      {"NODEDIFF.a66", diffWithFirstLine(testgen::NodeListHeader("FidoNet", 2025, 38, 12345)),
       "it is older than the current list"},
      {"NODEDIFF.D80", std::string("\x60\xEA\x29", 3) + '\0' + "packed by another archiver",
       "no configured archiver recognises it"},
      {"NODEDIFF.073", testgen::FileBytes(full.lines, true),
       "it is a full NodeList, not a NodeDiff"},
      {"NODEDIFF.050", testgen::FileBytes(later.diff),
       "its day is not a whole number of weeks after the current list's"},
  };
  // The files lie in in/ together, so one run has to pass over each of them and still reach the
  // next.
  for (const auto& file : files) {
    WriteFile(scratch.Path("in/" + file.name), file.bytes);
  }

  const RunOutcome outcome = RunDorvane(scratch, record);
  // Refused files are not an error: the run ends normally and reports that there is no NodeDiff.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
  EXPECT_FALSE(HasLine(outcome, kSuccess));
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"NODELIST.045"});
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), listBytes);
  const std::vector<std::string> log = LogLines(scratch);
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    // Exactly one line for each file, under the name and letter case it has on disk.
    EXPECT_EQ(CountOf(log, "! hh:mm:ss  " + file.name + " not applied: " + file.reason + "."), 1);
    EXPECT_EQ(ReadFile(scratch.Path("in/" + file.name)), file.bytes);
  }
}

TEST(PairByHeader, ALetterNamedZipIsStillUnpacked) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.PairByHeader = true;
  record.DeleteNodeDiff = true;
  UseUnzip(record);
  const LaterList later = ZippedNodeDiff(scratch, 16, 2025, 45, 59, "NODEDIFF.059", "NODEDIFF.Z59");

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(
      HasLine(outcome, "   Packed NodeDiff detected · NODEDIFF.Z59 unpacking with unzip .. "))
      << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· NODEDIFF.059"));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.059")), testgen::FileBytes(later.next));
  EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
}

// A letter-named plain NodeDiff is the arrived file itself: deleted, or moved and forwarded
// under its name, its ticket erased, and another letter-named file of its day is no packed form of
// it.
TEST(PairByHeader, ALetterNamedNodeDiffGoesAsTheNodeDiffOfItsDay) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  const struct {
    bool deleteNodeDiff;
    std::vector<std::string> leftIn;
    std::vector<std::string> moved;
  } cases[] = {
      {true, {"tqwnet.z22"}, {}},
      {false, {}, {"tqwnet.d22", "tqwnet.z22"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deleteNodeDiff ? "DeleteNodeDiff" : "MoveDiffPath");
    Scratch scratch;
    config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
    record.PairByHeader = true;
    DisposeOfUsedFiles(scratch, record, c.deleteNodeDiff);
    CopyChain(scratch, kChain2025, "tqwnet.115", {"tqwnet.d22"});
    // The full list of the same day, zipped: unpacked and passed over, as it is no NodeDiff.
    CopyRealData(kChain2025 + "tqwnet.122", scratch.Path("pack/tqwnet.122"));
    Zip(scratch.root / "pack", "tqwnet.122", scratch.Path("in/tqwnet.z22"));
    WriteFile(scratch.Path("in/d22.tic"), "Area TQWNODES\r\nFile TQWNET.D22\r\n");
    // A node that receives the section's NodeDiffs as a file attach.
    record.NetmailPath = scratch.Path("net", true);
    fs::create_directories(scratch.root / "net");
    SetForwardEntries(record, {{.name = "Node One", .address = "2:280/1", .sendTemplate = false}});

    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· tqwnet.d22")) << outcome.console;
    EXPECT_EQ(ReadFile(scratch.Path("list/tqwnet.122")), WrittenForm(kChain2025 + "tqwnet.122"));
    EXPECT_EQ(FilesIn(scratch.root / "in"), c.leftIn);
    EXPECT_EQ(FilesIn(scratch.root / "old"), c.moved);
    EXPECT_TRUE(Holds(LogLines(scratch), "+ hh:mm:ss  Tic deleted."));
    // Forwarded under its own name where the move put it; with DeleteNodeDiff nothing is.
    const std::optional<support::StoredMessage> message =
        support::ReadStoredMessage(ReadFile(scratch.Path("net/1.msg")));
    EXPECT_EQ(message.has_value(), !c.deleteNodeDiff) << outcome.console;
    if (message) {
      EXPECT_EQ(message->subject, scratch.Path("old/tqwnet.d22"));
    }
  }
}

RunOutcome StatusOf(const Scratch& scratch) {
  RunOptions options;
  options.arguments = {"--status", "/C" + scratch.Path("dorvane.cfg")};
  options.separateErrors = true;
  return RunBinary(DORVANE_BINARY, options);
}

// tqwNet packs tqwnet.d15 as it is into tqwnet.z15: after the unpacking the letter-named copy
// is tried as an arrived file would be, the chain goes on after it, and the packed file is the
// NodeDiff that arrived: deleted, or moved with its ticket erased and forwarded. --status says
// so beforehand.
TEST(PairByHeader, AZipHoldingALetterNamedNodeDiffAppliesInAChain) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  for (const bool deleteThem : {true, false}) {
    SCOPED_TRACE(deleteThem ? "DeleteNodeDiff" : "MoveDiffPath");
    Scratch scratch;
    config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
    record.PairByHeader = true;
    DisposeOfUsedFiles(scratch, record, deleteThem);
    record.NetmailPath = scratch.Path("net", true);
    fs::create_directories(scratch.root / "net");
    record.ForwardCount = 1;
    record.ForwardName[0] = "Node One";
    record.ForwardAddress[0] = "2:280/1";
    record.ForwardSections[0] = 0x0001;
    CopyChain(scratch, kChain2025, "tqwnet.059", {"tqwnet.d22"});
    CopyRealData(kChain2025 + "tqwnet.d15", scratch.Path("pack/tqwnet.d15"));
    Zip(scratch.root / "pack", "tqwnet.d15", scratch.Path("in/tqwnet.z15"));
    WriteFile(scratch.Path("in/z15.tic"), "Area TQWNODES\r\nFile tqwnet.z15\r\n");
    WriteConfig(record, scratch.Path("dorvane.cfg"));

    const RunOutcome before = StatusOf(scratch);
    EXPECT_EQ(before.exitCode, 0) << before.console;
    EXPECT_TRUE(HasLine(before, "      tqwnet.d22  applies after tqwnet.z15")) << before.console;
    EXPECT_TRUE(HasLine(
        before, "      tqwnet.z15  packed: what it holds is not known until it is unpacked"));

    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(
        HasLine(outcome, "   Packed NodeDiff detected · tqwnet.z15 unpacking with unzip .. "))
        << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· tqwnet.d15"));
    EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· tqwnet.d22"));
    EXPECT_EQ(FilesIn(scratch.root / "list"),
              (std::vector<std::string>{"tqwnet.059", "tqwnet.115", "tqwnet.122"}));
    EXPECT_EQ(ReadFile(scratch.Path("list/tqwnet.115")), WrittenForm(kChain2025 + "tqwnet.115"));
    EXPECT_EQ(ReadFile(scratch.Path("list/tqwnet.122")), WrittenForm(kChain2025 + "tqwnet.122"));
    const std::vector<std::string> log = LogLines(scratch);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                              return line.find(" not applied: ") != std::string::npos;
                            }),
              0);
    EXPECT_TRUE(Holds(log, "+ hh:mm:ss  Tic deleted."));
    EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
    if (deleteThem) {
      EXPECT_TRUE(FilesIn(scratch.root / "old").empty());
      EXPECT_TRUE(FilesIn(scratch.root / "net").empty());
    } else {
      EXPECT_EQ(FilesIn(scratch.root / "old"),
                (std::vector<std::string>{"tqwnet.d22", "tqwnet.z15"}));
      const std::optional<support::StoredMessage> message =
          support::ReadStoredMessage(ReadFile(scratch.Path("net/1.msg")));
      ASSERT_TRUE(message.has_value());
      EXPECT_EQ(message->subject, scratch.Path("old/tqwnet.z15"));
    }

    const RunOutcome after = StatusOf(scratch);
    EXPECT_EQ(after.exitCode, 0) << after.console;
    EXPECT_TRUE(HasLine(after, "   Current NodeList:  tqwnet.122")) << after.console;
  }
}

// A zip of last year's NodeDiff is unpacked, passed over, and named in the log with the reason
// of what it held; its copy goes.
TEST(PairByHeader, AZipWhoseNodeDiffDoesNotApplyIsNamedInTheLog) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  Scratch scratch;
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  record.PairByHeader = true;
  UseUnzip(record);
  CopyChain(scratch, kChain2025, "tqwnet.059", {});
  // Made for tqwnet.208 of 2024.
  CopyRealData("tqwnet_nodelist/variants/tqwnet.d15_6d6c4a07/tqwnet.d15",
               scratch.Path("pack/tqwnet.d15"));
  Zip(scratch.root / "pack", "tqwnet.d15", scratch.Path("in/tqwnet.z15"));
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  // Until a run has looked into it, it is taken to hold the NodeDiff its name says.
  EXPECT_TRUE(HasLine(StatusOf(scratch),
                      "      tqwnet.z15  packed: what it holds is not known "
                      "until it is unpacked"));

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
  EXPECT_EQ(CountOf(LogLines(scratch),
                    "! hh:mm:ss  tqwnet.z15 not applied: it is older than the current list."),
            1)
      << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), std::vector<std::string>{"tqwnet.z15"});
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"tqwnet.059"});
  // The report now says what the run found.
  const RunOutcome status = StatusOf(scratch);
  EXPECT_EQ(status.exitCode, 1);
  EXPECT_TRUE(HasLine(status, "      tqwnet.z15  cannot apply: it is older than the current list"))
      << status.console;
}

// The packed file of an applied NodeDiff counts as applied: when its digits come round again
// within the look-ahead (266 days after day 152 of a leap year is day 52), it is unpacked again
// and passed over, but not named as not applied.
TEST(PairByHeader, AZipThatAppliedIsNotNamedWhenItsDigitsComeRoundAgain) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.PairByHeader = true;
  UseUnzip(record);
  const LaterList later =
      ZippedNodeDiff(scratch, 17, 2024, 145, 152, "NODEDIFF.d52", "NODEDIFF.Z52");

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· NODEDIFF.d52")) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.152")), testgen::FileBytes(later.next));
  EXPECT_EQ(
      CountLines(outcome, "   Packed NodeDiff detected · NODEDIFF.Z52 unpacking with unzip .. "),
      2);
  for (const std::string& line : LogLines(scratch)) {
    EXPECT_EQ(line.find(" not applied: "), std::string::npos) << line;
  }
}

// ---------------------------------------------------------------------------------------------
// Full lists arriving in NodeDiffPath after weeks were missed.

TEST(ImportFullLists, AnArrivedListBecomesCurrentAndTheNextNodeDiffApplies) {
  // Each case goes from day 017 to 290 by import and from 290 to 297 by NodeDiff. The last one
  // leaves PairByHeader off and uses a plain day number, which shows that importing does not
  // depend on that setting.
  const struct {
    std::string what;
    bool pairByHeader;
    bool zipped;
    bool deleteNodeDiff;
    std::string diffName;  // the NodeDiff from 290 to 297
    std::string imported;  // the console line
    std::vector<std::string> moved;
  } cases[] = {
      {"plain, moved",
       true,
       false,
       false,
       "tqwnet.d97",
       "Full NodeList tqwnet.290 imported.",
       {"tqwnet.290", "tqwnet.d97"}},
      {"zipped, deleted",
       true,
       true,
       true,
       "tqwnet.d97",
       "Full NodeList tqwnet.290 imported from tqwnet.z90.",
       {}},
      {"plain, without PairByHeader",
       false,
       false,
       false,
       "tqwnet.297",
       "Full NodeList tqwnet.290 imported.",
       {"tqwnet.290", "tqwnet.297"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.zipped && !HaveZip()) {
      GTEST_SKIP() << kZipNeeded;
    }
    Scratch scratch;
    config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
    record.PairByHeader = c.pairByHeader;
    record.ImportFullLists = true;
    record.DeleteNodeList = true;
    DisposeOfUsedFiles(scratch, record, c.deleteNodeDiff);
    CopyRealData(kChain2025 + "tqwnet.017", scratch.Path("list/tqwnet.017"));
    // The bytes are the same in each case and only the name changes, so the case without
    // PairByHeader gets the real NodeDiff as tqwnet.297.
    CopyRealData(kChain2025 + "tqwnet.d97", scratch.Path("in/" + c.diffName));
    const std::string arrived = c.zipped ? "tqwnet.z90" : "tqwnet.290";
    if (c.zipped) {
      CopyRealData(kChain2025 + "tqwnet.290", scratch.Path("pack/tqwnet.290"));
      Zip(scratch.root / "pack", "tqwnet.290", scratch.Path("in/tqwnet.z90"));
    } else {
      CopyRealData(kChain2025 + "tqwnet.290", scratch.Path("in/tqwnet.290"));
    }
    // The ticket names the file that arrived, the archive in the zipped case, and has to be erased
    // together with it.
    WriteFile(scratch.Path("in/list.tic"), "File " + arrived + "\r\n");

    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "   Arrived NodeList ········· tqwnet.290")) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, c.imported)) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "   Current NodeList ········· tqwnet.290"));
    EXPECT_TRUE(HasLine(outcome, "   Current NodeDiff ········· " + c.diffName));
    // Day 017 is replaced by the import and day 290 by the NodeDiff, so only the last list
    // remains.
    EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"tqwnet.297"});
    EXPECT_EQ(ReadFile(scratch.Path("list/tqwnet.297")), WrittenForm(kChain2025 + "tqwnet.297"));
    EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
    EXPECT_EQ(FilesIn(scratch.root / "old"), c.moved);
    const std::vector<std::string> log = LogLines(scratch);
    // One CRC is checked for the imported list and one for the list made from the NodeDiff. Two
    // old lists are deleted for the same reason, 017 and then 290.
    EXPECT_EQ(CountOf(log, "+ hh:mm:ss  CRC Ok."), 2);
    EXPECT_EQ(CountOf(log, "+ hh:mm:ss  " + c.imported), 1);
    EXPECT_EQ(CountOf(log, "+ hh:mm:ss  Old NodeList deleted."), 2);
    EXPECT_EQ(CountOf(log, "+ hh:mm:ss  Tic deleted."), 1);
  }
}

// fsxNet sends full lists only: of those that arrived, the newest is imported, byte for byte;
// an older one stays where it arrived, in this run and the next.
TEST(ImportFullLists, OfSeveralArrivedListsTheNewestIsImported) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  const std::string fsxnet = "fsxnet_nodelist/2026/";
  Scratch scratch;
  config::ConfigRecord record = NetworkConfig(scratch, "FSXNET");
  record.ImportFullLists = true;
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  UseUnzip(record);
  CopyRealData(fsxnet + "FSXNET.219", scratch.Path("list/FSXNET.219"));
  // Day 226 is newer than the current 219 but older than the zipped 233. It would be a valid
  // import by itself, so the run has to compare the arrived lists with each other.
  CopyRealData(fsxnet + "FSXNET.226", scratch.Path("in/FSXNET.226"));
  CopyRealData(fsxnet + "FSXNET.233", scratch.Path("pack/FSXNET.233"));
  Zip(scratch.root / "pack", "FSXNET.233", scratch.Path("in/FSXNET.Z33"));

  // Both passes use the same scratch on purpose: the second starts from what the first left, with
  // 233 current and 226 still in in/.
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "the next run" : "the first run");
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    // Expected in the first run only, since by the second the archive has been used and deleted.
    EXPECT_EQ(HasLine(outcome, "Full NodeList FSXNET.233 imported from FSXNET.Z33."), !again)
        << outcome.console;
    EXPECT_FALSE(HasLine(outcome, "   Arrived NodeList ········· FSXNET.226"));
    EXPECT_TRUE(HasLine(outcome, kNoDiff));
    EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"FSXNET.233"});
    EXPECT_EQ(ReadFile(scratch.Path("list/FSXNET.233")),
              ReadFile(RealDataPath(fsxnet + "FSXNET.233")));
    // Stays although DeleteNodeDiff is on, because that setting removes used files and this one
    // was not used.
    EXPECT_EQ(FilesIn(scratch.root / "in"), std::vector<std::string>{"FSXNET.226"});
  }
}

// Where NodeDiffPath is NodeListPath, an unpacked list would lie among the lists as a copy to
// be deleted: nothing is imported, and the log says why.
TEST(ImportFullLists, NothingIsImportedWhereNodeDiffPathIsNodeListPath) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  Scratch scratch;
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  // The same folder spelled differently, so comparing the two settings as plain text would not
  // show that they are equal.
  record.NodeDiffPath = scratch.Path("list/../list", true);
  record.ImportFullLists = true;
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  UseUnzip(record);
  CopyRealData(kChain2025 + "tqwnet.017", scratch.Path("list/tqwnet.017"));
  CopyRealData(kChain2025 + "tqwnet.290", scratch.Path("pack/tqwnet.290"));
  Zip(scratch.root / "pack", "tqwnet.290", scratch.Path("list/tqwnet.z90"));

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces; the lists with a single name elsewhere do not need them.
  EXPECT_EQ(FilesIn(scratch.root / "list"), (std::vector<std::string>{"tqwnet.017", "tqwnet.z90"}));
  EXPECT_EQ(ReadFile(scratch.Path("list/tqwnet.017")),
            ReadFile(RealDataPath(kChain2025 + "tqwnet.017")));
  EXPECT_TRUE(Holds(LogLines(scratch),
                    "! hh:mm:ss  Full NodeLists are not imported: NodeDiffPath is NodeListPath."));
}

// The entries of the tree that are new, gone or changed from `before` to `after`.
std::vector<std::string> ChangedEntries(const TreeState& before, const TreeState& after) {
  std::vector<std::string> changed;
  for (const auto& [name, state] : after) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != state) {
      changed.push_back(name);
    }
  }
  for (const auto& [name, state] : before) {
    if (!after.contains(name)) {
      changed.push_back(name);
    }
  }
  return changed;
}

// A MoveDiffPath that cannot take the arrived file stops the run before the list is imported,
// as before a NodeDiff is applied: the tree is as it was, and once the directory is there the
// import and the move are made.
TEST(ImportFullLists, AMissingMoveDirectoryStopsBeforeTheListIsImported) {
  const struct {
    std::string what;
    bool zipped;
    std::string arrived;
  } cases[] = {
      {"plain", false, "tqwnet.290"},
      {"zipped", true, "tqwnet.z90"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.zipped && !HaveZip()) {
      GTEST_SKIP() << kZipNeeded;
    }
    Scratch scratch;
    config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
    record.ImportFullLists = true;
    record.DeleteNodeList = true;
    UseUnzip(record);
    record.MoveDiffPath = scratch.Path("old", true);
    CopyRealData(kChain2025 + "tqwnet.017", scratch.Path("list/tqwnet.017"));
    if (c.zipped) {
      CopyRealData(kChain2025 + "tqwnet.290", scratch.Path("pack/tqwnet.290"));
      Zip(scratch.root / "pack", "tqwnet.290", scratch.Path("in/" + c.arrived));
    } else {
      CopyRealData(kChain2025 + "tqwnet.290", scratch.Path("in/" + c.arrived));
    }
    WriteConfig(record, scratch.Path("dorvane.cfg"));
    const TreeState before = StateOf(scratch.root, {"dorvane.log"});

    const RunOutcome stopped = RunDorvane(scratch, record);
    EXPECT_EQ(stopped.exitCode, 1) << stopped.console;
    EXPECT_TRUE(HasLine(stopped,
                        "? FATAL ERROR: Error in MoveTo path. Check your configuration "
                        "file."))
        << stopped.console;
    EXPECT_TRUE(HasLine(
        stopped, "Directory: " + scratch.Path("old", true) + " (No such file or directory)"));
    EXPECT_FALSE(HasLine(stopped, "Full NodeList tqwnet.290 imported" +
                                      std::string(c.zipped ? " from tqwnet.z90." : ".")));
    EXPECT_EQ(ChangedEntries(before, StateOf(scratch.root, {"dorvane.log"})),
              std::vector<std::string>{});

    fs::create_directory(scratch.root / "old");
    const RunOutcome imported = RunDorvane(scratch, record);
    EXPECT_EQ(imported.exitCode, 0) << imported.console;
    EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"tqwnet.290"});
    EXPECT_EQ(FilesIn(scratch.root / "old"), std::vector<std::string>{c.arrived});
    EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
  }
}

// A tree whose current list tqwnet.017 a newer full list, tqwnet.290, is imported over, and the
// compiler started after it.
config::ConfigRecord ImportWithCompiler(const Scratch& scratch, const std::string& compiler) {
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  record.ImportFullLists = true;
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  record.CompilerCommand = compiler;
  CopyRealData(kChain2025 + "tqwnet.017", scratch.Path("list/tqwnet.017"));
  CopyRealData(kChain2025 + "tqwnet.290", scratch.Path("in/tqwnet.290"));
  return record;
}

// A network that sends full lists only changes its list by imports: a compiler that fails after
// one leaves the compile owed, and the next run, with nothing arrived, makes it.
TEST(ImportFullLists, AFailedCompileAfterAnImportIsOwedUntilOneSucceeds) {
  Scratch scratch;
  config::ConfigRecord record = ImportWithCompiler(scratch, "exit 10");
  const RunOutcome failed = RunDorvane(scratch, record);
  EXPECT_EQ(failed.exitCode, 1) << failed.console;
  EXPECT_TRUE(HasLine(failed, "Full NodeList tqwnet.290 imported.")) << failed.console;
  EXPECT_TRUE(HasLine(failed, "? FATAL ERROR: Swapping error 10.")) << failed.console;

  record.CompilerCommand = "touch compiled";
  const RunOutcome owed = RunDorvane(scratch, record);
  EXPECT_EQ(owed.exitCode, 0) << owed.console;
  EXPECT_TRUE(HasLine(owed,
                      "Finishing the work of an interrupted run: compile NodeLists for "
                      "tqwnet.290"))
      << owed.console;
  EXPECT_TRUE(fs::exists(scratch.root / "compiled"));
  EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.pnd")));
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"tqwnet.290"});
}

// Without the busy flag, FlagPath serves only the pending record: when it cannot take the
// compile an import owes, the import and the compile go as they always did, nothing reaches
// cron's mail, and the log says why no record was kept.
TEST(ImportFullLists, AFlagPathThatTakesNoRecordChangesNothingInTheImport) {
  Scratch scratch;
  config::ConfigRecord record = ImportWithCompiler(scratch, "touch compiled");
  record.FlagPath = scratch.Path("noflags", true);
  RunOptions quiet;
  quiet.arguments = {"/C" + scratch.Path("dorvane.cfg"), "--quiet"};
  quiet.separateErrors = true;
  const RunOutcome outcome = RunDorvane(scratch, record, quiet);

  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.errors, "");
  EXPECT_TRUE(fs::exists(scratch.root / "compiled"));
  EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{"tqwnet.290"});
  EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_NE(
      std::find(log.begin(), log.end(), "! hh:mm:ss  Pending work not recorded: Path not found."),
      log.end());
}

// An arrived list that fails its CRC, or is not newer, leaves the current list alone.
TEST(ImportFullLists, AListThatFailsItsCrcOrIsOlderIsNotImported) {
  std::string damaged = ReadFile(RealDataPath(kChain2025 + "tqwnet.290"));
  const std::size_t node = damaged.find("\r\n,", 0) + 3;
  damaged[node] = damaged[node] == '9' ? '8' : '9';
  const struct {
    std::string what;
    std::string current;
    std::string arrivedBytes;
    std::string arrivedName;
    bool checkCrc;
    std::string warning;  // "" for none
    bool imported;
  } cases[] = {
      {"a wrong CRC", "tqwnet.017", damaged, "tqwnet.290", true,
       "! WARNING: Full NodeList tqwnet.290 not imported: calculated and real CRC differ.", false},
      {"an older list", "tqwnet.290", ReadFile(RealDataPath(kChain2025 + "tqwnet.017")),
       "tqwnet.017", true, "", false},
      {"a wrong CRC unchecked", "tqwnet.017", damaged, "tqwnet.290", false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
    record.ImportFullLists = true;
    record.DeleteNodeList = true;
    record.DeleteNodeDiff = true;
    record.CheckCrc = c.checkCrc;
    const std::string currentBytes = ReadFile(RealDataPath(kChain2025 + c.current));
    CopyRealData(kChain2025 + c.current, scratch.Path("list/" + c.current));
    WriteFile(scratch.Path("in/" + c.arrivedName), c.arrivedBytes);

    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
    if (!c.warning.empty()) {
      EXPECT_TRUE(HasLine(outcome, c.warning)) << outcome.console;
      const std::string logged =
          "! hh:mm:ss  " + c.warning.substr(std::string("! WARNING: ").size());
      EXPECT_EQ(CountOf(LogLines(scratch), logged), 1);
      // The report, which computes no CRC, tells what the run found.
      const RunOutcome status = StatusOf(scratch);
      EXPECT_EQ(status.exitCode, 1);
      EXPECT_TRUE(HasLine(status,
                          "      tqwnet.290  cannot apply: it was not imported: "
                          "calculated and real CRC differ"))
          << status.console;
    }
    if (c.imported) {
      EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{c.arrivedName});
      EXPECT_EQ(ReadFile(scratch.Path("list/" + c.arrivedName)), c.arrivedBytes);
      EXPECT_TRUE(FilesIn(scratch.root / "in").empty());
    } else {
      EXPECT_FALSE(HasLine(outcome, "Full NodeList " + c.arrivedName + " imported."));
      EXPECT_EQ(FilesIn(scratch.root / "list"), std::vector<std::string>{c.current});
      EXPECT_EQ(ReadFile(scratch.Path("list/" + c.current)), currentBytes);
      EXPECT_EQ(ReadFile(scratch.Path("in/" + c.arrivedName)), c.arrivedBytes);
    }
  }
}

}  // namespace
}  // namespace e2e
