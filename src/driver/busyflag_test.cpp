#include "driver/busyflag.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "state/run.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace driver {
namespace {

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
  std::int32_t difference;  // hours by the count, every month 31 days
  bool stale;
};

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
  EXPECT_EQ(HourCount(At(1994, 12, 31, 23, 59)), 17802432 + 11 * 744 + 30 * 24 + 23);
  for (const AgeCase& c : kAgeCases) {
    EXPECT_EQ(HourCount(c.now) - HourCount(c.flag), c.difference) << c.what;
  }
}

class BusyFlagTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    run_.config.UseBusyFlag = true;
    run_.config.FlagPath = dir_;
    platform::SetConsoleForTest(&console_, false);
  }
  void TearDown() override {
    platform::SetConsoleForTest(nullptr, false);
    platform::SetClockForTest(std::nullopt);
  }
  std::string FlagName() const { return run_.config.FlagPath + "dorvane.bsy"; }
  void WriteFlag(const platform::DateTime& time) {
    platform::File file;
    ASSERT_EQ(platform::Create(file, FlagName()), 0);
    ASSERT_EQ(platform::Close(file), 0);
    ASSERT_EQ(platform::SetFileTime(FlagName(), platform::PackDosTime(time)), 0);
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
      EXPECT_TRUE(platform::IsRegularFile(FlagName()));
    } else {
      EXPECT_EQ(code, 255);
      EXPECT_EQ(console_, "Other copy of Dorvane working now. Program aborted.\n");
      EXPECT_FALSE(run_.busyFlagCreated);
      // The refused run leaves the other copy's flag as it was.
      std::uint32_t packed = 0;
      EXPECT_EQ(platform::GetFileTime(FlagName(), packed), 0);
      EXPECT_EQ(packed, platform::PackDosTime(c.flag));
    }
    (void)platform::Erase(FlagName());
  }
}

TEST_F(BusyFlagTest, CreatesFlagWhenNoneAndReleasesOnlyItsOwn) {
  EXPECT_EQ(Check(), -1);
  EXPECT_TRUE(run_.busyFlagCreated);
  EXPECT_TRUE(platform::IsRegularFile(FlagName()));
  EXPECT_EQ(console_, "");
  ReleaseBusyFlag(run_);
  EXPECT_FALSE(platform::IsRegularFile(FlagName()));

  // Switched off: a leftover flag is neither read nor created nor deleted.
  run_ = state::Run{};
  run_.config.FlagPath = dir_;
  WriteFlag(platform::Now());
  EXPECT_EQ(Check(), -1);
  EXPECT_FALSE(run_.busyFlagCreated);
  ReleaseBusyFlag(run_);
  EXPECT_TRUE(platform::IsRegularFile(FlagName()));
}

TEST_F(BusyFlagTest, MissingFlagPathIsFatalOnCreate) {
  run_.config.FlagPath = dir_ + "missing/";
  EXPECT_EQ(Check(), 3);
  EXPECT_NE(console_.find("? FATAL ERROR: Path not found. On: Create busy flag."),
            std::string::npos);
  EXPECT_FALSE(run_.busyFlagCreated);
}

}  // namespace
}  // namespace driver
