// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/busyflag.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/iocodes.h"
#include "report/report.h"
#include "state/run.h"
#include "support/log.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace driver {
namespace {

// Tests the busy flag from the hour arithmetic up to whole calls of CheckBusyFlag and
// ReleaseBusyFlag on files in a scratch directory. One table of flag and clock times serves twice:
// first for the bare HourCount differences, then for real flags stamped with those times under a
// set clock. A second table varies the flag's owner line while the flag is new, so that only the
// owner can make it stale. The outcome is read from the stop code, the console or log text, and
// the flag file left behind.
platform::DateTime At(int year, int month, int day, int hour, int minute) {
  platform::DateTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  return time;
}

struct AgeCase {
  const char* what;
  platform::DateTime flag;
  platform::DateTime now;
  // Negative when the flag's time lies after `now`.
  std::int32_t difference;  // hours by the count, every month 31 days
  // True from a difference of 3 (kStaleHours) upwards, so 2 and the negative ones are fresh.
  bool stale;
};

// The February row: the 28th at 23:00 counts 744 + 27 * 24 + 23 = 1,415 hours into the year and
// March 1 at 0:00 counts 2 * 744 = 1,488, which makes 73.
const std::array<AgeCase, 10> kAgeCases{{
    {"same day, two hours", At(1994, 9, 5, 10, 59), At(1994, 9, 5, 12, 58), 2, false},
    {"same day, three hours", At(1994, 9, 5, 10, 59), At(1994, 9, 5, 13, 0), 3, true},
    {"month end, fresh", At(1994, 1, 31, 23, 0), At(1994, 2, 1, 1, 0), 2, false},
    {"month end, stale", At(1994, 1, 31, 23, 0), At(1994, 2, 1, 2, 0), 3, true},
    {"February counts 31 days", At(1994, 2, 28, 23, 0), At(1994, 3, 1, 0, 0), 73, true},
    {"year end, fresh", At(1994, 12, 31, 23, 0), At(1995, 1, 1, 1, 0), 2, false},
    {"year end, stale", At(1994, 12, 31, 23, 0), At(1995, 1, 1, 2, 0), 3, true},
    {"future time stamp", At(1994, 9, 5, 14, 0), At(1994, 9, 5, 10, 0), -4, false},
    {"future by three hours is still fresh", At(1994, 9, 5, 13, 0), At(1994, 9, 5, 10, 0), -3,
     false},
    {"minutes are ignored", At(1994, 9, 5, 10, 0), At(1994, 9, 5, 12, 59), 2, false},
}};

TEST(HourCountTest, CountsEveryMonthAsThirtyOneDays) {
  // 1994 * 8,928: the first hour of 1994.
  EXPECT_EQ(HourCount(At(1994, 1, 1, 0, 0)), 17802432);
  // The offset is 8,184 + 720 + 23 = 8,927, one less than the 8,928 of a year, so the count runs
  // on without a gap into January 1. The 59 minutes add nothing.
  EXPECT_EQ(HourCount(At(1994, 12, 31, 23, 59)), 17802432 + 11 * 744 + 30 * 24 + 23);
  for (const AgeCase& c : kAgeCases) {
    EXPECT_EQ(HourCount(c.now) - HourCount(c.flag), c.difference) << c.what;
  }
}

// Gives each test a run with the busy flag switched on in the scratch directory, and a string that
// catches the console output.
class BusyFlagTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    run_.config.UseBusyFlag = true;
    // The flag's name is appended to this path as it stands, so dir_ has to end in a separator.
    run_.config.FlagPath = dir_;
    platform::SetConsoleForTest(&console_, false);
  }
  void TearDown() override {
    // The console holds a pointer to console_, which dies with the fixture, so it must be detached
    // here.
    platform::SetConsoleForTest(nullptr, false);
    // Puts the clock back for tests that set it, so that later tests don't run at a time from the
    // table.
    platform::SetClockForTest(std::nullopt);
  }
  std::string FlagName() const { return run_.config.FlagPath + "dorvane.bsy"; }
  // Makes an empty flag. It has no owner line, so CheckBusyFlag can judge it by its time stamp
  // alone.
  void WriteFlag(const platform::DateTime& time) {
    platform::File file;
    ASSERT_EQ(platform::Create(file, FlagName()), platform::kIoOk);
    ASSERT_EQ(platform::Close(file), platform::kIoOk);
    // The stamp is set after the close, so that writing the file can't replace it with the current
    // time.
    ASSERT_EQ(platform::SetFileTime(FlagName(), platform::PackDosTime(time)), platform::kIoOk);
  }
  // The exit code of the stop CheckBusyFlag raised, or -1 when it returned.
  int Check() {
    return support::StopCode([&] { CheckBusyFlag(run_); });
  }

  state::Run run_;
  std::string console_;
};

TEST_F(BusyFlagTest, FreshFlagRefusesAndStaleFlagIsCleared) {
  for (const AgeCase& c : kAgeCases) {
    SCOPED_TRACE(c.what);
    console_.clear();
    // A new run for each case, since busyFlagCreated would otherwise stay true from a case that
    // made the flag.
    run_ = state::Run{};
    run_.config.UseBusyFlag = true;
    run_.config.FlagPath = dir_;
    WriteFlag(c.flag);
    platform::SetClockForTest(c.now);
    const int code = Check();
    if (c.stale) {
      EXPECT_EQ(code, -1);
      EXPECT_NE(console_.find("Seems like Dorvane on other line hang. Busy flag cleared."),
                std::string::npos);
      EXPECT_TRUE(run_.busyFlagCreated);
      // The stale flag was erased, so the file found here is the one this run created.
      EXPECT_TRUE(platform::IsRegularFile(FlagName()));
    } else {
      EXPECT_EQ(code, 255);
      EXPECT_EQ(console_, "Other copy of Dorvane working now. Program aborted.\n");
      // Being false, it also keeps ReleaseBusyFlag from deleting the flag of the other copy.
      EXPECT_FALSE(run_.busyFlagCreated);
      // The refused run leaves the other copy's flag as it was.
      std::uint32_t packed = 0;
      EXPECT_EQ(platform::GetFileTime(FlagName(), packed), platform::kIoOk);
      EXPECT_EQ(packed, platform::PackDosTime(c.flag));
    }
    (void)platform::Erase(FlagName());
  }
}

TEST_F(BusyFlagTest, CreatesFlagWhenNoneAndReleasesOnlyItsOwn) {
  EXPECT_EQ(Check(), -1);
  EXPECT_TRUE(run_.busyFlagCreated);
  EXPECT_TRUE(platform::IsRegularFile(FlagName()));
  // Without an earlier flag there is nothing to warn about, so the console stays empty.
  EXPECT_EQ(console_, "");
  ReleaseBusyFlag(run_);
  EXPECT_FALSE(platform::IsRegularFile(FlagName()));

  // Switched off: a leftover flag is neither read nor created nor deleted.
  run_ = state::Run{};
  run_.config.FlagPath = dir_;
  // A flag this fresh would refuse the run if the switch were on.
  WriteFlag(platform::Now());
  EXPECT_EQ(Check(), -1);
  EXPECT_FALSE(run_.busyFlagCreated);
  // Does nothing here, because busyFlagCreated is false.
  ReleaseBusyFlag(run_);
  EXPECT_TRUE(platform::IsRegularFile(FlagName()));
}

TEST_F(BusyFlagTest, MissingFlagPathIsFatalOnCreate) {
  run_.config.FlagPath = dir_ + "missing/";
  // The lock file is opened first in the same directory, so the stop comes from there, before any
  // flag is looked at. Both steps report as "Create busy flag.", and the exit code is the I/O
  // result for a path not found.
  EXPECT_EQ(Check(), 3);
  EXPECT_NE(console_.find("? FATAL ERROR: Path not found. On: Create busy flag."),
            std::string::npos);
  EXPECT_FALSE(run_.busyFlagCreated);
}

struct OwnerCase {
  const char* what;
  std::string content;
  // When false, the flag must be refused as fresh and keep its content.
  bool clearedAtOnce;
};

// A flag made a moment ago: only an owner known to be gone makes it stale before three hours.
TEST_F(BusyFlagTest, FlagOfAGoneOwnerOfThisHostIsStaleAtOnce) {
  const std::string host = platform::HostName();
  const int ended = support::EndedProcessId();
  // The parent process waits for this test and so serves as a living owner. The name "x" + host is
  // another machine, where a process id says nothing here, so age decides. A flag with this
  // process's own id counts as left over, because this run has not made one yet.
  const std::vector<OwnerCase> cases{
      {"owner ended on this host", std::to_string(ended) + " " + host + "\n", true},
      {"this very process id, left by an earlier run", OwnerLine(), true},
      {"owner runs on this host", std::to_string(getppid()) + " " + host + "\n", false},
      {"owner of another host", std::to_string(ended) + " x" + host + "\n", false},
      {"no owner line", "", false},
      {"another program's content", "busy\r\n", false},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.what);
    console_.clear();
    run_ = state::Run{};
    run_.config.UseBusyFlag = true;
    run_.config.FlagPath = dir_;
    (void)platform::Erase(At("test.log"));
    report::OpenLog(run_.log, true, At("test.log"), "");
    // The file gets the current time and no test clock is set, so by age the flag is fresh in
    // every case.
    MakeFile("dorvane.bsy", c.content);
    const int code = Check();
    // Closed before the log is read back, so that its lines are complete.
    report::CloseLog(run_.log);
    const std::vector<std::string> log = support::MaskedLog(At("test.log"));
    if (c.clearedAtOnce) {
      EXPECT_EQ(code, -1);
      const std::vector<std::string> tail{
          "! hh:mm:ss  Seems like Dorvane on other line hang. Busy flag cleared.",
          "  hh:mm:ss  Its owner, process " + c.content.substr(0, c.content.find(' ')) + " on " +
              host + ", no longer runs."};
      // Must hold before the next line steps back two entries from the end.
      ASSERT_GE(log.size(), 2u);
      EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), tail);
      // The new flag names this run.
      EXPECT_EQ(Contents("dorvane.bsy"), OwnerLine());
    } else {
      EXPECT_EQ(code, 255);
      EXPECT_EQ(log.back(), "! hh:mm:ss  Other copy of Dorvane working now. Program aborted.");
      EXPECT_EQ(Contents("dorvane.bsy"), c.content);
    }
    // The lock file stays for the next copy; one left held would stop the next case.
    EXPECT_TRUE(Exists("dorvane.lck"));
    (void)platform::Erase(FlagName());
  }
}

}  // namespace
}  // namespace driver
