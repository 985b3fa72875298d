// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/iocodes.h"
#include "report/report.h"
#include "state/run.h"
#include "support/files.h"
#include "support/log.h"
#include "support/scratch.h"
#include "support/tmpfs.h"
#include "text/textfile.h"

namespace driver {
namespace {

namespace fs = std::filesystem;

// The empty line before the thanks is part of the exit procedure's output, and no text may follow
// the thanks.
const std::string kClosing = "\nThank you for using Dorvane !\n";

void Touch(const fs::path& path) {
  support::WriteFile(path, "");
}

// A run in the middle of a pass: log open, busy flag and freeze request held, the new NodeList
// half written under its temporary name.
class ExitProcedureTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    root = scratch_.root;
    in = root / "in";
    fs::create_directory(in);
    fs::create_directory(root / "flags");
    platform::SetConsoleForTest(&console, false);
    run.config.NodeDiffPath = in.string() + "/";
    run.config.FlagPath = (root / "flags").string() + "/";
    run.config.FreezeSemaphore = "dorvane.frz";
    run.sectionDiffName = "NODEDIFF";
    report::OpenLog(run.log, true, (root / "test.log").string(), "");
    Touch(root / "flags" / "dorvane.bsy");
    run.busyFlagCreated = true;
    Touch(root / "flags" / "dorvane.frz");
    run.guardPassed = true;
    text::AssignText(run.newNodeListFile, (root / "NODELIST.tmp").string());
    ASSERT_EQ(text::CreateText(run.newNodeListFile), platform::kIoOk);
    ASSERT_EQ(text::WriteLine(run.newNodeListFile, ";A partial list"), platform::kIoOk);
  }
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }
  // Makes the NodeDiff directory read-only with an unpacked copy in it (root only).
  bool UnpackedCopyThatCannotBeErased() {
    tmpfs = std::make_unique<support::SmallTmpfs>(in, "64k");
    if (!tmpfs->mounted) {
      return false;
    }
    Touch(in / "NODEDIFF.052");
    run.diffUnpacked = true;
    return tmpfs->RemountReadOnly();
  }
  void ExpectEverythingReleased() {
    EXPECT_FALSE(fs::exists(root / "NODELIST.tmp"));
    EXPECT_FALSE(text::IsOpen(run.newNodeListFile));
    EXPECT_FALSE(fs::exists(root / "flags" / "dorvane.bsy"));
    EXPECT_FALSE(fs::exists(root / "flags" / "dorvane.frz"));
    EXPECT_FALSE(platform::IsOpen(run.log.file));
    ASSERT_GE(console.size(), kClosing.size());
    EXPECT_EQ(console.substr(console.size() - kClosing.size()), kClosing);
  }

  fs::path root;
  fs::path in;
  std::unique_ptr<support::SmallTmpfs> tmpfs;  // unmounted before the scratch directory goes
  std::string console;
  state::Run run;
};

TEST_F(ExitProcedureTest, ReleasesEverythingOnceAndKeepsTheExitCode) {
  // A non-zero code shows that a clean-up without trouble leaves the code of an earlier stop
  // alone.
  int exitCode = 3;
  ExitProcedure(run, exitCode);
  EXPECT_EQ(exitCode, 3);
  ExpectEverythingReleased();

  const std::string before = console;
  // The second call returns at exitProcedureDone, so the closing text does not appear again.
  ExitProcedure(run, exitCode);
  EXPECT_EQ(console, before);
}

TEST_F(ExitProcedureTest, UnpackedCopyThatCannotBeErasedIsFatalAndTheCleanUpGoesOn) {
  if (!UnpackedCopyThatCannotBeErased()) {
    GTEST_SKIP() << "no read-only tmpfs: " << tmpfs->whyNot;
  }
  int exitCode = 0;
  ExitProcedure(run, exitCode);
  // The deletion's stop is caught inside ExitProcedure and its code replaces the 0 passed in.
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(console.find("? FATAL ERROR: Can't delete unpacked NodeDiff.\n"), std::string::npos)
      << console;
  // The message reaches the log too, because the log is closed only after the deletion has been
  // tried.
  EXPECT_NE(support::ReadFile(root / "test.log").find("  Can't delete unpacked NodeDiff.\r\n"),
            std::string::npos);
  ExpectEverythingReleased();
}

// The end of a section with the clock fixed: the list's age is today's date minus its header's,
// in whole days, also across a year's end.
class StaleListTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    platform::SetConsoleForTest(&console_, false);
    platform::SetConsoleErrorsForTest(&errors_);
    report::OpenLog(run_.log, true, At("test.log"), "");
    run_.sectionListName = "NODELIST";
    run_.currentSection = 1;
    run_.config.FlagPath = scratch_.root.string() + "/";
  }
  void TearDown() override {
    report::CloseLog(run_.log);
    platform::SetConsoleQuiet(false);
    platform::SetConsoleForTest(nullptr, false);
    platform::SetConsoleErrorsForTest(nullptr);
    platform::SetClockForTest(std::nullopt);
  }
  // The list of day `dayNumber` of `year` at the end of its section on the date given.
  void EndOfSection(std::uint16_t year, std::uint16_t dayNumber, const std::string& extension,
                    int todayYear, int todayMonth, int todayDay) {
    run_.currentYear = year;
    run_.currentDayNumber = dayNumber;
    run_.currentExtension = extension;
    platform::SetClockForTest(platform::DateTime{todayYear, todayMonth, todayDay, 0, 4, 17, 2, 0});
    console_.clear();
    errors_.clear();
    run_.log.warningFlag = false;
    WarnOfStaleList(run_);
  }
  std::vector<std::string> LoggedLines() const {
    std::vector<std::string> events;
    for (const std::string& line : support::MaskedLog(At("test.log"))) {
      if (!line.empty() && !line.starts_with("----------")) {
        events.push_back(line);
      }
    }
    return events;
  }

  state::Run run_;
  std::string console_;
  std::string errors_;
};

TEST_F(StaleListTest, WarnsOnlyOfAListOlderThanTheSettingAcrossTheYearsEnd) {
  run_.config.StaleAfterDays = 14;
  // Day 358 of 2025 is 7 days before 31 December, so on 8 January the age is 7 + 8 = 15, the first
  // value above 14. Day 60 of 2100 is 1 March, which makes 15 days to 16 March; counted as a leap
  // year it would be 29 February and 16 days.
  const struct {
    std::uint16_t year, day;  // the list's header
    const char* extension;
    int todayYear, todayMonth, todayDay;
    int age;  // 0: no warning
  } cases[] = {
      // NODELIST.358 of Wednesday, 24 December 2025.
      {2025, 358, "358", 2026, 1, 6, 0},   // 13 days
      {2025, 358, "358", 2026, 1, 7, 0},   // 14 days: exactly the setting, not stale
      {2025, 358, "358", 2026, 1, 8, 15},  // 15 days
      // A leap year's last day, and a list of the year 2100, which has no 29 February.
      {2024, 366, "366", 2025, 1, 15, 15},
      {2100, 60, "060", 2100, 3, 16, 15},
      {2026, 311, "311", 2026, 11, 7, 0},  // issued today
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " on " + std::to_string(c.todayYear) + "-" +
                 std::to_string(c.todayMonth) + "-" + std::to_string(c.todayDay));
    EndOfSection(c.year, c.day, c.extension, c.todayYear, c.todayMonth, c.todayDay);
    const std::string text = "NODELIST." + std::string(c.extension) + " is " +
                             std::to_string(c.age) + " days old; no NodeDiff has applied since";
    EXPECT_EQ(console_, c.age == 0 ? "" : "! WARNING: " + text + "\n");
    EXPECT_EQ(run_.log.warningFlag, c.age != 0);
  }
  // The three cases with age 0 leave no line, and the others appear in the order of the table.
  EXPECT_EQ(LoggedLines(),
            (std::vector<std::string>{
                "! hh:mm:ss  NODELIST.358 is 15 days old; no NodeDiff has applied since",
                "! hh:mm:ss  NODELIST.366 is 15 days old; no NodeDiff has applied since",
                "! hh:mm:ss  NODELIST.060 is 15 days old; no NodeDiff has applied since"}));
}

TEST_F(StaleListTest, ZeroNeverWarnsAndQuietSendsTheWarningToStandardError) {
  run_.config.StaleAfterDays = 0;
  // With 0 the function returns before it reads the clock, so not even a list this old is
  // reported.
  EndOfSection(1994, 248, "248", 2026, 12, 20);  // 32 years old
  EXPECT_EQ(console_, "");
  EXPECT_EQ(errors_, "");
  EXPECT_TRUE(LoggedLines().empty());

  run_.config.StaleAfterDays = 1;
  platform::SetConsoleQuiet(true);
  // 20 December 2026 is day 354, so the age is 354 - 352 = 2, just above the setting of 1.
  EndOfSection(2026, 352, "352", 2026, 12, 20);  // 2 days
  EXPECT_EQ(console_, "");
  EXPECT_EQ(errors_, "! WARNING: NODELIST.352 is 2 days old; no NodeDiff has applied since\n");
}

// A quiet run gives each section's warning to standard error once a calendar day, noted beside
// the busy flag, and logs it at every run; a run that is not quiet always shows it, and a
// FlagPath that takes no note leaves the warning to every run.
TEST_F(StaleListTest, QuietGivesTheWarningOnceADayForEachSection) {
  run_.config.StaleAfterDays = 1;
  const std::string warning =
      "! WARNING: NODELIST.352 is 2 days old; no NodeDiff has applied since\n";
  const struct {
    const char* what;
    int section;
    int day;  // of December 2026
    bool quiet;
    bool shown;
  } cases[] = {
      {"the first quiet run", 1, 20, true, true}, {"the next hour", 1, 20, true, false},
      {"another section", 2, 20, true, true},     {"a run that is not quiet", 1, 20, false, true},
      {"the day after", 1, 21, true, true},       {"the day after, again", 1, 21, true, false},
  };
  int logged = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_.currentSection = c.section;
    platform::SetConsoleQuiet(c.quiet);
    EndOfSection(2026, static_cast<std::uint16_t>(352 + c.day - 20), c.day == 20 ? "352" : "353",
                 2026, 12, c.day);
    const std::string shownText =
        c.day == 20 ? warning
                    : "! WARNING: NODELIST.353 is 2 days old; no NodeDiff has applied since\n";
    EXPECT_EQ(c.quiet ? errors_ : console_, c.shown ? shownText : "");
    EXPECT_TRUE(run_.log.warningFlag);
    EXPECT_EQ(LoggedLines().size(), static_cast<std::size_t>(++logged));
  }
  EXPECT_EQ(support::ReadFile(At("dorvane.stl")),
            "Dorvane stale warnings 1\n1 2026-12-21\n2 2026-12-20\n");

  run_.config.FlagPath = At("missing") + "/";
  platform::SetConsoleQuiet(true);
  for (int run = 0; run < 2; ++run) {
    EndOfSection(2026, 352, "352", 2026, 12, 20);
    EXPECT_EQ(errors_, warning);
  }
}

}  // namespace
}  // namespace driver
