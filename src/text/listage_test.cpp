// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/listage.h"

#include <gtest/gtest.h>

namespace text {
namespace {

// The dates are the ones the headers of real lists give beside their day numbers.
TEST(ListAge, DayNumbersAreDatesOfTheGregorianCalendar) {
  const struct {
    std::uint16_t year, dayNumber;
    const char* date;
  } cases[] = {
      {2021, 232, "2021-08-20"},  // ";A  Nodelist for Friday, August 20, 2021 -- Day number 232"
      {2014, 122, "2014-05-02"},  // ";A FidoNet Nodelist for Friday, May 2, 2014 -- ... 122"
      {2026, 2, "2026-01-02"},   {2024, 60, "2024-02-29"},  {2023, 60, "2023-03-01"},
      {2024, 366, "2024-12-31"}, {2025, 366, "2026-01-01"}, {2000, 60, "2000-02-29"},
      {2100, 60, "2100-03-01"},  {1994, 365, "1994-12-31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsoDate(DateOfDayNumber(c.year, c.dayNumber)), c.date)
        << c.year << " day " << c.dayNumber;
  }
}

TEST(ListAge, WholeDaysAcrossMonthsYearsAndLeapDays) {
  const struct {
    CalendarDate from, to;
    std::int64_t days;
  } cases[] = {
      {{2026, 12, 20}, {2026, 12, 20}, 0},   {{2025, 12, 25}, {2026, 1, 8}, 14},
      {{2024, 2, 28}, {2024, 3, 1}, 2},      {{2023, 2, 28}, {2023, 3, 1}, 1},
      {{2021, 8, 20}, {2026, 12, 20}, 1948}, {{2026, 1, 8}, {2025, 12, 25}, -14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysBetween(c.from, c.to), c.days) << IsoDate(c.from) << " to " << IsoDate(c.to);
  }
}

TEST(ListAge, StaleMeansOlderThanTheSetting) {
  EXPECT_FALSE(IsStale(13, 14));
  EXPECT_FALSE(IsStale(14, 14));
  EXPECT_TRUE(IsStale(15, 14));
  EXPECT_FALSE(IsStale(40000, 0));
  EXPECT_FALSE(IsStale(-5, 14));  // a header dated after today: the clock or the list is wrong
  EXPECT_TRUE(IsStale(65536, 65535));
}

}  // namespace
}  // namespace text
