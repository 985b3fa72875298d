// SPDX-License-Identifier: GPL-2.0-or-later
#include "choose/order.h"

#include <algorithm>

#include "text/filename.h"
#include "text/header.h"
#include "text/words.h"

namespace choose {

// Plans the search for a NodeDiff from dates, flags, names and header text passed in by the
// caller, without opening a file or keeping state. DaysTried steps forward from the current day in
// whole weeks, and CandidatesOn turns one such day into an ordered list of steps. When none of
// them applies, ListsToImport picks replacement full lists by dates of the kind OwnDay returns.
bool IsEarlier(const Day& a, const Day& b) {
  return a.year < b.year || (a.year == b.year && a.dayNumber < b.dayNumber);
}

unsigned DayNumberAfter(std::uint16_t year, std::uint16_t dayNumber, unsigned days) {
  const unsigned daysInYear = year % 4 == 0 ? 366 : 365;
  unsigned next = static_cast<unsigned>(dayNumber) + days;
  // One subtraction is enough only because `days` stays within a year: day 360 of 2024 plus 14 is
  // 374, less 366 gives day 8.
  if (next > daysInYear) {
    next -= daysInYear;
  }
  return next;
}

unsigned NextDayNumber(std::uint16_t year, std::uint16_t dayNumber) {
  return DayNumberAfter(year, dayNumber, 7);
}

Day DayAfter(const Day& from, unsigned days) {
  const unsigned day = DayNumberAfter(from.year, from.dayNumber, days);
  // The result differs from the plain sum only after a wrap: day 360 of 2025 plus 7 is 367,
  // returned as 2, so the year becomes 2026.
  const bool nextYear = day != from.dayNumber + days;
  return Day{static_cast<std::uint16_t>(from.year + (nextYear ? 1 : 0)),
             static_cast<std::uint16_t>(day)};
}

std::vector<Day> DaysTried(bool pairByHeader, const Day& current) {
  const unsigned weeks = pairByHeader ? kLookAheadWeeks : 1;
  std::vector<Day> days;
  for (unsigned week = 1; week <= weeks; ++week) {
    days.push_back(DayAfter(current, 7 * week));
  }
  return days;
}

namespace {

// A letter-named file of the day: its extension's digits are the day number's last two.
bool OfTheDay(const DiffFile& file, const std::string& extension) {
  // Two digits do not fix the day: extension d52 matches days 52, 152, 252 and 352 alike, so a
  // match by name still needs its first line checked.
  return text::IsLetterNamed(file.name) && text::LastTwoCharacters(text::ExtensionOf(file.name)) ==
                                               text::LastTwoCharacters(extension);
}

}  // namespace

std::vector<Candidate> CandidatesOn(const OrderInput& input, const Day& day) {
  const std::string extension = text::DayExtension(day.dayNumber);
  std::vector<Candidate> unpacking;
  std::vector<Candidate> letterNamed;
  std::vector<Candidate> members;
  std::vector<Candidate> held;
  for (const DiffFile& file : input.files) {
    if (!OfTheDay(file, extension)) {
      continue;
    }
    if (input.pairByHeader && !file.archive) {
      (file.arrived ? letterNamed : members)
          .push_back({file.arrived ? Step::kLetterNamed : Step::kMember, file.name});
    } else if (input.pairByHeader && file.unpacked) {
      unpacking.push_back({Step::kUnpacked, file.name});
    } else {
      // Without pairByHeader a file lands here whatever its flags, but only a recognised archive
      // also gets a held entry.
      unpacking.push_back({Step::kUnpack, file.name});
      if (file.archive) {
        held.push_back({Step::kHeld, file.name});
      }
    }
  }
  std::vector<Candidate> order = std::move(unpacking);
  order.push_back({Step::kPlain, input.diffName + "." + extension});
  order.insert(order.end(), letterNamed.begin(), letterNamed.end());
  order.insert(order.end(), members.begin(), members.end());
  order.insert(order.end(), held.begin(), held.end());
  return order;
}

std::optional<Day> OwnDay(std::string_view name, std::string_view header, bool withoutNetworkName) {
  const std::string_view extension = text::ExtensionOf(name);
  if (!text::IsDayExtension(extension)) {
    return std::nullopt;
  }
  const std::optional<text::HeaderDate> date = text::ReadHeaderDate(header, withoutNetworkName);
  if (!date || date->dayWord != extension) {
    return std::nullopt;
  }
  return Day{date->year, date->dayNumber};
}

std::vector<std::string> ListsToImport(const std::vector<ArrivedList>& lists, const Day& current) {
  std::vector<ArrivedList> newer;
  std::copy_if(lists.begin(), lists.end(), std::back_inserter(newer), [&](const ArrivedList& list) {
    // Dropping lists without an own day here lets the sort below dereference ownDay unchecked.
    return list.ownDay && IsEarlier(current, *list.ownDay);
  });
  std::stable_sort(newer.begin(), newer.end(), [](const ArrivedList& a, const ArrivedList& b) {
    return IsEarlier(*b.ownDay, *a.ownDay);
  });
  std::vector<std::string> names;
  for (const ArrivedList& list : newer) {
    names.push_back(list.name);
  }
  return names;
}

}  // namespace choose
