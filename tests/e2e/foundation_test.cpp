// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and stop of the built dorvane: the configuration, the log, the banner and the
// closing lines, and the exit codes of the early failures.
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

// Runs the built programs and judges them from outside, by exit code, console lines, masked log
// and the files left behind. The tests of dorvane work in a Scratch directory of their own, so
// they share no state and may run in any order. The early ones pass arguments straight to
// RunBinary; later ones alter one or two fields of DefaultConfig and hand the record to
// RunDorvane. The terminal tests must first write dorvane.cfg themselves, because RunOnTerminal is
// given no record.
TEST(Foundation, MissingConfigurationStopsWithCodeTwo) {
  Scratch scratch;
  RunOptions options;
  options.arguments = {"/C" + scratch.Path("absent.cfg")};
  options.workingDirectory = scratch.Path();
  const RunOutcome outcome = RunBinary(DORVANE_BINARY, options);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Configuration file not found."));
  EXPECT_TRUE(HasLine(outcome, kThanks));
  // The missing file is noticed before the banner is printed, yet the closing line still appears.
  EXPECT_FALSE(HasLine(outcome, kBanner)) << outcome.console;
}

TEST(Foundation, ShortConfigurationIsCorrupt) {
  Scratch scratch;
  WriteFile(scratch.Path("short.cfg"), std::string(7398, '\0'));
  RunOptions options;
  // The stray word and the lower-case switch show that the option is found behind other arguments
  // and in either case; the test above uses /C.
  options.arguments = {"extra", "/c" + scratch.Path("short.cfg")};
  options.workingDirectory = scratch.Path();
  const RunOutcome outcome = RunBinary(DORVANE_BINARY, options);
  EXPECT_EQ(outcome.exitCode, 100);
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Configuration file corrupt.")) << outcome.console;
}

TEST(Foundation, NoSectionsRunsNothingAndLogsTheRunHeader) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionCount = 0;
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0);
  // The notice line is copied from the outcome, so its place is checked but not its wording. On a
  // console of fewer than two lines at(1) throws, which fails the test instead of reading past the
  // end.
  const std::vector<std::string> expected{kBanner,
                                          outcome.consoleLines.at(1),  // the notice line
                                          "", "", kThanks};
  EXPECT_EQ(outcome.consoleLines, expected);
  EXPECT_FALSE(HasLine(outcome, "Files to process"));
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  // Comparing the whole log proves that a run without sections adds nothing after the blank line
  // and the header.
  EXPECT_EQ(log, (std::vector<std::string>{"", "----------  DATE, Dorvane 1.02ba/2"}));
}

// The configuration tool shows the version of the program it writes records for: the one of
// the banner and the run header.
TEST(Foundation, ConfigurationToolShowsTheProgramsVersion) {
  RunOptions options;
  options.arguments = {"--version"};
  const RunOutcome outcome = RunBinary(DORVANE_CFG_BINARY, options);
  EXPECT_EQ(outcome.exitCode, 0);
  // The version is also spelled out in the log header above and the console test below, so a new
  // version means changing all of them.
  EXPECT_EQ(outcome.console, "dorvane-cfg 1.02ba/2\n");
}

TEST(Foundation, LogInMissingDirectoryCannotBeOpened) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.LogFile = scratch.Path("nowhere/run.log");
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_TRUE(HasLine(outcome, record.LogFile + "     3")) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Can't open log file."));
  // The failed open must not create the missing directory as a side effect.
  EXPECT_FALSE(fs::exists(scratch.Path("nowhere")));
}

TEST(Foundation, LogDirectoryGetsTheDefaultName) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionCount = 0;
  record.LogFile = "logs\\";  // a backslash reads as '/', relative to the working directory
  // The directory has to exist before the run: a log path in a missing directory is fatal, as the
  // test above shows.
  fs::create_directories(scratch.root / "logs");
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(fs::exists(scratch.root / "logs" / "dorvane.log"));
}

TEST(Foundation, LoggingOffTouchesNoLogFile) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionCount = 0;
  record.LogEnabled = false;
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_FALSE(fs::exists(scratch.Path("dorvane.log")));
}

TEST(Foundation, SectionWithoutNodeListStopsAtDiscovery) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_TRUE(HasLine(outcome, "Files to process"));
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Can't find a NodeList file.")) << outcome.console;
  // A single section is not announced by name; the next test sets two and expects the line.
  EXPECT_FALSE(HasLine(outcome, "Working on section: NODELIST"));
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  // This must be an ASSERT: size() is unsigned, so on a shorter log size() - 2 would wrap round to
  // a huge index.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "? hh:mm:ss  Can't find a NodeList file.");
}

TEST(Foundation, SeveralSectionsAnnounceThemselves) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionCount = 2;
  // Only index 1 is filled in; section 0 keeps its default names, which is why NODELIST is the one
  // announced.
  record.SectionNodeList[1] = "OTHERLST";
  record.SectionNodeDiff[1] = "OTHERDIF";
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_TRUE(HasLine(outcome, "Working on section: NODELIST")) << outcome.console;
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  // Entries 0 and 1 are the blank line and the run header, so the announcement is the first entry
  // of the run proper.
  EXPECT_EQ(log.at(2), "+ hh:mm:ss  Working on section: NODELIST");
}

TEST(Foundation, RunInTheBackgroundOfATerminalLeavesTheKeyboardAlone) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionCount = 0;
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  TerminalOptions inTheBackground;
  // The system normally stops a background process that reads its terminal or changes its settings
  // (SIGTTIN, SIGTTOU), so reaching exit code 0 and the closing line shows that neither held the
  // run up.
  inTheBackground.background = true;
  std::string console;
  EXPECT_EQ(RunOnTerminal(scratch, inTheBackground, console), 0) << console;
  EXPECT_NE(console.find(kThanks), std::string::npos) << console;
}

// On a terminal the screen is never cleared; NO_COLOR takes the colours away; a locale that is
// not UTF-8 gets ASCII in place of the banner's bullets and the dot leaders. The log keeps its
// CP437 whatever the console is.
TEST(Foundation, TheConsoleFollowsNoColorAndTheLocale) {
  const std::string leader = "Current NodeList ";
  const struct {
    const char* what;
    std::vector<std::string> environment;
    // An empty NO_COLOR counts as not set: both cases with "NO_COLOR=" expect colours.
    bool colours;
    std::string dots;  // the dot leader as the console shows it
  } cases[] = {
      {"UTF-8, colours",
       {"NO_COLOR="},
       true,
       "\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7"},
      {"NO_COLOR", {"NO_COLOR=1"}, false, "\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7"},
      {"LC_ALL=C", {"NO_COLOR=", "LC_ALL=C"}, true, "........."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case keeps an earlier case's log from satisfying the search at
    // the end.
    Scratch scratch;
    WriteCurrentList(scratch);
    WriteConfig(DefaultConfig(scratch), scratch.Path("dorvane.cfg"));
    TerminalOptions options;
    options.environment = c.environment;
    options.environment.push_back("TERM=xterm");
    std::string console;
    EXPECT_EQ(RunOnTerminal(scratch, options, console), 0) << console;
    EXPECT_NE(console.find("   " + leader + c.dots + " NODELIST.045"), std::string::npos)
        << console;
    EXPECT_EQ(console.find("\x1b[2J"), std::string::npos) << console;
    // Comparing with c.colours checks both directions: the sequence must be present with colours
    // and absent without them.
    EXPECT_EQ(console.find("\x1b[0;93m") != std::string::npos, c.colours) << console;
    if (!c.colours) {
      // A lone reset is an escape sequence too, so it must vanish along with the colours.
      EXPECT_EQ(console.find("\x1b[0m"), std::string::npos) << console;
    }
    if (c.dots == ".........") {
      EXPECT_TRUE(std::all_of(console.begin(), console.end(), [](char byte) {
        // Without the cast a signed char would let high bytes through: 0xFA would be -6, which is
        // below 0x80.
        return static_cast<unsigned char>(byte) < 0x80;
      })) << console;
      EXPECT_NE(console.find("Dorvane 1.02ba/2 . NodeDiff Processor . "), std::string::npos)
          << console;
    }
    const std::string log = ReadFile(scratch.Path("dorvane.log"));
    // The log holds nine single bytes in all three cases, while the same leader takes 18 bytes on
    // a UTF-8 console.
    EXPECT_NE(log.find(leader + std::string(9, '\xFA') + " NODELIST.045"), std::string::npos)
        << log;
  }
}

}  // namespace
}  // namespace e2e
