// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace platform {
namespace {

struct PackCase {
  DateTime time;
  uint32_t packed;  // written out from the bit layout, not by the code under test
};

// {year, month, day, dayOfWeek, hour, minute, second, hundredths}
const PackCase kPackCases[] = {
    {{1980, 1, 1, 2, 0, 0, 0, 0}, (0u << 25) | (1u << 21) | (1u << 16)},
    {{1994, 11, 4, 5, 13, 45, 30, 0},
     (14u << 25) | (11u << 21) | (4u << 16) | (13u << 11) | (45u << 5) | 15u},
    {{2024, 2, 29, 4, 23, 59, 58, 0},
     (44u << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u},
    {{2107, 12, 31, 6, 23, 59, 58, 0},
     (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
};

TEST(DosTime, PacksAndUnpacksTheBitLayout) {
  for (const PackCase& c : kPackCases) {
    EXPECT_EQ(PackDosTime(c.time), c.packed) << c.time.year;
    const DateTime back = UnpackDosTime(c.packed);
    EXPECT_EQ(back.year, c.time.year);
    EXPECT_EQ(back.month, c.time.month);
    EXPECT_EQ(back.day, c.time.day);
    EXPECT_EQ(back.dayOfWeek, c.time.dayOfWeek) << c.time.year;
    EXPECT_EQ(back.hour, c.time.hour);
    EXPECT_EQ(back.minute, c.time.minute);
    EXPECT_EQ(back.second, c.time.second);
  }
}

TEST(DosTime, SecondsGoInTwoSecondSteps) {
  DateTime odd{1999, 12, 31, 5, 23, 59, 59, 99};
  const DateTime back = UnpackDosTime(PackDosTime(odd));
  EXPECT_EQ(back.second, 58);
  odd.second = 1;
  EXPECT_EQ(UnpackDosTime(PackDosTime(odd)).second, 0);
}

// The conversions from and to seconds since 1970 use local time; the zone is fixed here so
// the expected values can be written out.
class LocalTimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz != nullptr ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(LocalTimeZone, FileTimesConvertInLocalTime) {
  // 784000001 is 1994-11-05 01:46:41 UTC, 02:46:41 in Central European winter time; the odd
  // second drops to the 2-second step.
  const uint32_t packed = DosTimeFromUnixTime(784000001);
  EXPECT_EQ(packed, PackDosTime({1994, 11, 5, 6, 2, 46, 40, 0}));
  EXPECT_EQ(UnixTimeFromDosTime(packed), 784000000);
}

TEST_F(LocalTimeZone, RoundTripsInSummerAndWinter) {
  // 2023-07-01 10:00:00 and 2023-01-15 10:00:00 local time.
  const uint32_t summer = PackDosTime({2023, 7, 1, 0, 10, 0, 0, 0});
  const uint32_t winter = PackDosTime({2023, 1, 15, 0, 10, 0, 0, 0});
  EXPECT_EQ(UnixTimeFromDosTime(summer), 1688198400);  // 08:00 UTC
  EXPECT_EQ(UnixTimeFromDosTime(winter), 1673773200);  // 09:00 UTC
  EXPECT_EQ(DosTimeFromUnixTime(1688198400), summer);
  EXPECT_EQ(DosTimeFromUnixTime(1673773200), winter);
}

TEST_F(LocalTimeZone, TimesOutsideTheDosRangeAreClamped) {
  EXPECT_EQ(DosTimeFromUnixTime(0), PackDosTime({1980, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DosTimeFromUnixTime(std::int64_t{5000000000}),
            PackDosTime({2107, 12, 31, 0, 23, 59, 58, 0}));
}

TEST(Clock, TestsCanFixIt) {
  const DateTime fixed{1995, 3, 14, 2, 9, 26, 53, 58};
  SetClockForTest(fixed);
  EXPECT_EQ(Now().year, 1995);
  EXPECT_EQ(Now().hundredths, 58);
  SetClockForTest(std::nullopt);
  const DateTime now = Now();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LT(now.hundredths, 100);
  EXPECT_GE(now.dayOfWeek, 0);
  EXPECT_LT(now.dayOfWeek, 7);
}

}  // namespace
}  // namespace platform
