// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The date a NodeList header announces, ";A FidoNet Nodelist for Friday, May 2, 2014 -- Day
// number 122 : 22374": the year and the day number by which lists are told apart and ordered.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

struct HeaderDate {
  std::uint16_t year = 0;
  std::uint16_t dayNumber = 0;
  std::string_view dayWord;  // the day number as written, a view into the header
};

// Words 8 and 12 by the word-number rule; nothing when either is not a number. With
// `withoutNetworkName`, a header whose words 8 and 12 do not both read as numbers is read by
// its first "--" word instead: the year is the four-digit word before it and the day number
// the third word after it ("-- Day number 232"), so a header that lacks the network's name
// (";A  Nodelist for Friday, August 20, 2021 -- Day number 232 : 57537"), or has a name of
// several words, still gives its date.
std::optional<HeaderDate> ReadHeaderDate(std::string_view header, bool withoutNetworkName);

// True when `a` announces an earlier day than `b`: by year, then by day number.
bool IsEarlier(const HeaderDate& a, const HeaderDate& b);

// The first line of the file `name` by the NodeList line rules, looked for within its first
// kHeaderLookSize bytes (textfile.h); nothing when the file cannot be opened or read. For a
// look at a file beside the pipeline, which no failure may stop.
std::optional<std::string> ReadHeaderLine(std::string_view name);

}  // namespace text
