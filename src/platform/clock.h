// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The clock: local date and time of day, with a seam for tests.
#include <cstdint>
#include <optional>

namespace platform {

struct DateTime {
  int year = 1980;    // full year, e.g. 1994
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int dayOfWeek = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The current local date and time (or the value set for tests).
DateTime Now();

// Tests fix the clock with a value and release it with std::nullopt.
void SetClockForTest(std::optional<DateTime> fixed);

// The packed DOS date-time: bits 25-31 year - 1980, 21-24 month, 16-20 day, 11-15 hour,
// 5-10 minute, 0-4 seconds / 2.
uint32_t PackDosTime(const DateTime& time);
// Unpacks every field; the day of the week is worked out from the date.
DateTime UnpackDosTime(uint32_t packed);

// A file time in seconds since 1970 as a packed DOS date-time in local time, seconds rounded
// down to the 2-second step; times before 1980 or after 2107 are clamped to the DOS range.
uint32_t DosTimeFromUnixTime(std::int64_t seconds);
// The seconds since 1970 of a packed DOS date-time read as local time.
std::int64_t UnixTimeFromDosTime(uint32_t packed);

}  // namespace platform
