// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How old a NodeList is: the calendar date of the day its header announces, and the whole days
// from it to a local date, by which a list that no NodeDiff has moved on is called stale.
#include <cstdint>
#include <string>

namespace text {

struct CalendarDate {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// The date of day `dayNumber` of `year`, counted from 1 on 1 January, by the Gregorian calendar
// (day 366 of a year that has 365 is 1 January of the next).
CalendarDate DateOfDayNumber(std::uint16_t year, std::uint16_t dayNumber);

// The whole days from `from` to `to`: negative when `to` comes first.
std::int64_t DaysBetween(const CalendarDate& from, const CalendarDate& to);

// "YYYY-MM-DD".
std::string IsoDate(const CalendarDate& date);

// True when a list `ageDays` old is stale under StaleAfterDays `staleAfterDays`: older than that
// many days, so a list exactly that old is not; 0 calls no list stale.
bool IsStale(std::int64_t ageDays, std::uint16_t staleAfterDays);

}  // namespace text
