// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/listage.h"

#include <cstdio>

namespace text {
namespace {

// Days from 1970-01-01 to a Gregorian date, for any year: the year is counted from 1 March, so
// that the leap day is the last of its year, in eras of 400 years (146,097 days each).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives -400 / 400, era -1.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Months count from March as 0, and (153 * m + 2) / 5 gives the days before each: 0 for March,
  // 31 for April, 61 for May.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the day count of 1970-01-01 from the start of era 0, so that date comes out as 0.
  return era * 146097 + dayOfEra - 719468;
}

CalendarDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // The corrections keep a leap day in its own year: day 1460 becomes 1459, which gives year 3,
  // where 1460 / 365 would give 4.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  // Shifted months 10 and 11 are January and February, which belong to the next calendar year,
  // hence the 1 added below.
  date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

}  // namespace

CalendarDate DateOfDayNumber(std::uint16_t year, std::uint16_t dayNumber) {
  return CivilFromDays(DaysFromCivil(year, 1, 1) + dayNumber - 1);
}

std::int64_t DaysBetween(const CalendarDate& from, const CalendarDate& to) {
  return DaysFromCivil(to.year, to.month, to.day) - DaysFromCivil(from.year, from.month, from.day);
}

std::string IsoDate(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

bool IsStale(std::int64_t ageDays, std::uint16_t staleAfterDays) {
  return staleAfterDays != 0 && ageDays > staleAfterDays;
}

}  // namespace text
