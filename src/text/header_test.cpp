// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/header.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// Each header read by the classic rule (words 8 and 12) and by the rule that also reads a
// header without the network's name; 0 for no date.
TEST(ReadHeaderDate, ByWordsEightAndTwelveOrByTheDashes) {
  const struct {
    const char* header;
    unsigned classicYear, classicDay;  // withoutNetworkName false
    unsigned year, day;                // withoutNetworkName true
    const char* dayWord;
  } cases[] = {
      {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 122 : 22374", 2014, 122, 2014,
       122, "122"},
      {";A  Nodelist for Friday, August 20, 2021 -- Day number 232 : 57537", 0, 0, 2021, 232,
       "232"},
      {";A fsx Net Nodelist for Friday, January 2, 2026 -- Day number 002 : 49904", 0, 0, 2026, 2,
       "002"},
      {";A Nodelist for Friday, January 2, 2026 -- Day number 002", 0, 0, 2026, 2, "002"},
      // The classic rule holds where it reads numbers, even when the dashes say otherwise.
      {";A tqwnet Nodelist for Friday, November 25, 2022 -- Day number 329 : 26566", 2022, 329,
       2022, 329, "329"},
      // The word before "--" must be a year of four digits, the third after it a number.
      {";A  Nodelist for Friday, August 20, 21 -- Day number 232 : 57537", 0, 0, 0, 0, ""},
      {";A  Nodelist for Friday, August 20, 20210 -- Day number 232 : 57537", 0, 0, 0, 0, ""},
      {";A  Nodelist for Friday, August 20, 2021 -- Day number : 57537", 0, 0, 0, 0, ""},
      {";A  Nodelist for Friday, August 20, 2021 - Day number 232 : 57537", 0, 0, 0, 0, ""},
      // Only the first "--" counts.
      {";A  Nodelist -- Friday, August 20, 2021 -- Day number 232 : 57537", 0, 0, 0, 0, ""},
      {"", 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const std::optional<HeaderDate> classic = ReadHeaderDate(c.header, false);
    ASSERT_EQ(classic.has_value(), c.classicYear != 0);
    if (classic) {
      EXPECT_EQ(classic->year, c.classicYear);
      EXPECT_EQ(classic->dayNumber, c.classicDay);
    }
    const std::optional<HeaderDate> date = ReadHeaderDate(c.header, true);
    ASSERT_EQ(date.has_value(), c.year != 0);
    if (date) {
      EXPECT_EQ(date->year, c.year);
      EXPECT_EQ(date->dayNumber, c.day);
      EXPECT_EQ(date->dayWord, c.dayWord);
    }
  }
}

TEST(IsEarlier, ByYearThenDayNumber) {
  EXPECT_TRUE(IsEarlier({2025, 360, {}}, {2026, 2, {}}));
  EXPECT_TRUE(IsEarlier({2026, 2, {}}, {2026, 9, {}}));
  EXPECT_FALSE(IsEarlier({2026, 9, {}}, {2026, 9, {}}));
  EXPECT_FALSE(IsEarlier({2026, 2, {}}, {2025, 360, {}}));
}

}  // namespace
}  // namespace text
