// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

// Gives the local time and converts between calendar fields, packed DOS stamps and Unix seconds.
// Unix conversions go through the C library's local time zone, so what a stamp means depends on
// that zone. The fixed time held here is shared by the whole process without a lock and replaces
// only what Now answers.
std::optional<DateTime> fixedClock;

// Day of the week (0 = Sunday) of a Gregorian date, by Sakamoto's method.
int DayOfWeek(int year, int month, int day) {
  static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // An unpacked month has four bits and can be 0 or 13 to 15, which would index outside the table.
  if (month < 1 || month > 12) {
    return 0;
  }
  // January and February count with the year before, so a leap day comes last: 29 February 2024
  // sums to 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and 2545 % 7 is 4, Thursday.
  if (month < 3) {
    year -= 1;
  }
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
}

DateTime FromTm(const std::tm& tm) {
  DateTime time;
  time.year = tm.tm_year + 1900;
  time.month = tm.tm_mon + 1;
  time.day = tm.tm_mday;
  time.dayOfWeek = tm.tm_wday;
  time.hour = tm.tm_hour;
  time.minute = tm.tm_min;
  time.second = tm.tm_sec;
  return time;
}

// The DOS packed form has 7 bits for the year after 1980.
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 1980 + 127;

}  // namespace

DateTime Now() {
  if (fixedClock) {
    return *fixedClock;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  DateTime time = FromTm(tm);
  time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return time;
}

void SetClockForTest(std::optional<DateTime> fixed) {
  fixedClock = fixed;
}

uint32_t PackDosTime(const DateTime& time) {
  // The masks wrap instead of clamping: 2108 would pack as 1980. Seconds are stored halved, so 59
  // comes back as 58.
  return (static_cast<uint32_t>(time.year - kFirstDosYear) & 0x7F) << 25 |
         (static_cast<uint32_t>(time.month) & 0x0F) << 21 |
         (static_cast<uint32_t>(time.day) & 0x1F) << 16 |
         (static_cast<uint32_t>(time.hour) & 0x1F) << 11 |
         (static_cast<uint32_t>(time.minute) & 0x3F) << 5 |
         (static_cast<uint32_t>(time.second / 2) & 0x1F);
}

DateTime UnpackDosTime(uint32_t packed) {
  DateTime time;
  time.year = kFirstDosYear + static_cast<int>(packed >> 25 & 0x7F);
  time.month = static_cast<int>(packed >> 21 & 0x0F);
  time.day = static_cast<int>(packed >> 16 & 0x1F);
  time.hour = static_cast<int>(packed >> 11 & 0x1F);
  time.minute = static_cast<int>(packed >> 5 & 0x3F);
  time.second = static_cast<int>(packed & 0x1F) * 2;
  time.dayOfWeek = DayOfWeek(time.year, time.month, time.day);
  return time;
}

uint32_t DosTimeFromUnixTime(std::int64_t seconds) {
  const std::time_t value = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&value, &tm) == nullptr) {
    return PackDosTime(DateTime{});
  }
  DateTime time = FromTm(tm);
  if (time.year < kFirstDosYear) {
    time = DateTime{};
  } else if (time.year > kLastDosYear) {
    // The latest date and time the packed form can hold, since its seconds are even.
    time = DateTime{kLastDosYear, 12, 31, 0, 23, 59, 58, 0};
  }
  return PackDosTime(time);
}

std::int64_t UnixTimeFromDosTime(uint32_t packed) {
  const DateTime time = UnpackDosTime(packed);
  std::tm tm{};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  tm.tm_isdst = -1;  // let the local rules say whether summer time applies
  // mktime normalizes fields out of range, so month 0 and day 0 of 1980 become 30 November 1979.
  return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace platform
