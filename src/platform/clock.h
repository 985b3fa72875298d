#pragma once
// The clock: local date and time of day, with a seam for tests.
#include <cstdint>
#include <optional>

namespace platform {

struct DateTime {
  int year = 1980;   // full year, e.g. 1994
  int month = 1;     // 1..12
  int day = 1;       // 1..31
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
DateTime UnpackDosTime(uint32_t packed);

}  // namespace platform
