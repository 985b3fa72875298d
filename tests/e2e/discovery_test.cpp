// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the current NodeList through the built dorvane: the console and log lines of the
// choice, its fatal messages, and real lists of FidoNet and tqwNet.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Matches a whole entry, not a substring, so the expected line needs its level character, the
// masked time "hh:mm:ss" and the two spaces after it.
bool LogHas(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Only the year (word 8) and the day number (word 12) vary; the date text stays "Friday, January
// 2" even where it contradicts the day, as with 360 or 185. The day is a string so that leading
// zeros survive, as in "003".
std::string Header(int year, const std::string& day) {
  return ";A FidoNet Nodelist for Friday, January 2, " + std::to_string(year) + " -- Day number " +
         day + " : 12345";
}

TEST(Discovery, ChoosesTheNewestByHeaderAndReportsIt) {
  Scratch scratch;
  const config::ConfigRecord record = DefaultConfig(scratch);
  // The higher extension belongs to the older list: day 360 of 2025 comes before day 003 of 2026.
  // A choice by extension alone would take NODELIST.360 and fail the checks below.
  WriteFile(scratch.Path("list/NODELIST.360"), Header(2025, "360") + "\r\n;A\r\n");
  WriteFile(scratch.Path("list/NODELIST.003"), Header(2026, "003") + "\r\n;A\r\n");
  // The extension is no day number and the content has no header, yet the file must neither be
  // chosen nor stop the run.
  WriteFile(scratch.Path("list/NODELIST.BAK"), "not a list");
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  // The console is UTF-8: the CP437 dots (250) arrive as U+00B7.
  EXPECT_TRUE(HasLine(outcome,
                      "   Current NodeList \u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7"
                      "\u00b7\u00b7 NODELIST.003"))
      << outcome.console;
  // The inbound was given no NodeDiff, so a successful run ends with this notice.
  EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
  // The log keeps the CP437 bytes.
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_TRUE(LogHas(log,
                     "~ hh:mm:ss  Current NodeList \xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa "
                     "NODELIST.003"))
      << ReadFile(scratch.Path("dorvane.log"));
  EXPECT_FALSE(fs::exists(scratch.Path("list/nodelist.chk")));
  // Nothing was changed.
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.360")), Header(2025, "360") + "\r\n;A\r\n");
}

TEST(Discovery, WrongExtensionStopsTheRun) {
  Scratch scratch;
  const config::ConfigRecord record = DefaultConfig(scratch);
  const std::string list = Header(2026, "185") + "\r\n;A\r\n";
  // The header says day 185 but the extension says 184, and this disagreement alone must be fatal.
  WriteFile(scratch.Path("list/NODELIST.184"), list);
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 1);
  const std::string message = "NODELIST.184 have wrong file extension or damaged data.";
  // Console and log carry the same message behind different prefixes: "? FATAL ERROR: " here, "? "
  // and the time in the log.
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: " + message)) << outcome.console;
  EXPECT_TRUE(LogHas(MaskedLog(scratch.Path("dorvane.log")), "? hh:mm:ss  " + message));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.184")), list);
}

TEST(Discovery, MissingNodeListPathStopsAtTheProbe) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.NodeListPath = scratch.Path("nolist", true);
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_TRUE(
      HasLine(outcome, "? FATAL ERROR: Error in NodeList path. Check your configuration file."))
      << outcome.console;
  // The run must report the missing directory, not create it.
  EXPECT_FALSE(fs::exists(scratch.Path("nolist")));
}

TEST(Discovery, TrimmedListWithItsInsideIndex) {
  Scratch scratch;
  const config::ConfigRecord record = DefaultConfig(scratch);
  // Two other ;A lines come before the real header, so a reader that took day and year from the
  // first line would reject this list. The index lines and the closing 0x1A, the DOS end-of-file
  // character, must not upset the run either.
  WriteFile(scratch.Path("list/NODELIST.184"),
            ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.\r\n;A Cut\r\n" +
                Header(2026, "184") +
                "\r\n,1,Kept\r\n"
                ";S From here begin indexes your trimmed Nodelist to end of this file\r\n"
                ";I\r\n;I     1     2\r\n\x1a");
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
}

// The FidoNet list of 2 May 2014: header word 8 is the year 2014, word 12 the day 122.
TEST(Discovery, RealFidoNetListPasses) {
  Scratch scratch;
  const config::ConfigRecord record = DefaultConfig(scratch);
  CopyRealData("node-fidonet-nodelist/NODELIST.122", scratch.Path("list/NODELIST.122"));
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome,
                      "   Current NodeList \u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7"
                      "\u00b7\u00b7 NODELIST.122"))
      << outcome.console;
  // The run worked on a copy; comparing it with the source data shows that choosing a list does
  // not rewrite it.
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.122")),
            ReadFile(RealDataPath("node-fidonet-nodelist/NODELIST.122")));
}

// The tqwNet lists of 2021 begin ";A  Nodelist for ..." without the network's name, so word 8
// is "--": the list reads as damaged.
TEST(Discovery, RealTqwnetListWithoutNetworkNameIsDamaged) {
  Scratch scratch;
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  CopyRealData("tqwnet_nodelist/chain_2021-08-20_to_2021-08-27/tqwnet.232",
               scratch.Path("list/tqwnet.232"));
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 1);
  // The extension agrees with the list's day, 232, so the complaint is the unreadable header, with
  // a different message from the one for a wrong extension.
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: tqwnet.232 damaged.")) << outcome.console;
}

}  // namespace
}  // namespace e2e
