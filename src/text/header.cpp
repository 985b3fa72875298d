// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/header.h"

#include <algorithm>

#include "platform/iocodes.h"
#include "text/textfile.h"
#include "text/words.h"

namespace text {
namespace {

// Words of a header that names its network: ";A FidoNet Nodelist for Friday, May 2, 2014 --
// Day number 122 : 22374".
constexpr int kYearWord = 8;
constexpr int kDayNumberWord = 12;
// From the "--": the year is the word before it, the day number the third after it.
constexpr int kDayNumberAfterDashes = 3;
constexpr std::size_t kYearDigits = 4;

// Both words must read as numbers, or there is no date at all. The result keeps `dayWord` as a
// view, so the header text must outlive it.
std::optional<HeaderDate> DateOf(std::string_view yearWord, std::string_view dayWord) {
  const std::optional<std::uint16_t> year = WordNumber(yearWord);
  const std::optional<std::uint16_t> dayNumber = WordNumber(dayWord);
  if (!year || !dayNumber) {
    return std::nullopt;
  }
  return HeaderDate{*year, *dayNumber, dayWord};
}

// Starts at word 2 because the year is the word before the dashes. In ";A Nodelist for Friday,
// January 2, 2026 -- Day number 002" the dashes are word 8, so the year is word 7 and the day word
// 11.
std::optional<HeaderDate> DateAroundDashes(std::string_view header) {
  for (int n = 2; !NthWord(header, n).empty(); ++n) {
    if (NthWord(header, n) != "--") {
      continue;
    }
    const std::string_view yearWord = NthWord(header, n - 1);
    // A bad year ends the search instead of moving on to a later "--".
    if (yearWord.size() != kYearDigits || !std::all_of(yearWord.begin(), yearWord.end(), IsDigit)) {
      return std::nullopt;
    }
    return DateOf(yearWord, NthWord(header, n + kDayNumberAfterDashes));
  }
  return std::nullopt;
}

}  // namespace

std::optional<HeaderDate> ReadHeaderDate(std::string_view header, bool withoutNetworkName) {
  std::optional<HeaderDate> date =
      DateOf(NthWord(header, kYearWord), NthWord(header, kDayNumberWord));
  // The dashes are tried only after words 8 and 12 fail, so a header that reads by those words
  // keeps that date.
  if (!date && withoutNetworkName) {
    date = DateAroundDashes(header);
  }
  return date;
}

bool IsEarlier(const HeaderDate& a, const HeaderDate& b) {
  return a.year < b.year || (a.year == b.year && a.dayNumber < b.dayNumber);
}

std::optional<std::string> ReadHeaderLine(std::string_view name) {
  TextFile file;
  AssignText(file, name);
  if (OpenTextReadHeader(file) != platform::kIoOk) {
    return std::nullopt;
  }
  std::string line;
  // The result is held until the file is closed, so a failed read closes it too.
  const int read = ReadLine(file, line);
  (void)CloseText(file);
  if (read != platform::kIoOk) {
    return std::nullopt;
  }
  return line;
}

}  // namespace text
