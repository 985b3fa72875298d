// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/words.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace text {
namespace {

// Checks the text helpers on fixed inputs with the expected results written out, each test
// standing alone. The two number readers run through tables in which nullopt marks a text to be
// refused, and a failure prints the text concerned; the other helpers are checked call by call.
TEST(NthWord, SplitsAtBlanksOnly) {
  const std::string_view header =
      ";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 122 : 22374";
  EXPECT_EQ(NthWord(header, 1), ";A");
  EXPECT_EQ(NthWord(header, 8), "2014");
  EXPECT_EQ(NthWord(header, 12), "122");
  EXPECT_EQ(NthWord(header, 14), "22374");
  EXPECT_EQ(NthWord(header, 15), "");
  // Leading blanks are skipped, a run of blanks is one separator, a tab is no separator.
  EXPECT_EQ(NthWord("   a   b\tc  d ", 1), "a");
  EXPECT_EQ(NthWord("   a   b\tc  d ", 2), "b\tc");
  EXPECT_EQ(NthWord("   a   b\tc  d ", 3), "d");
  EXPECT_EQ(NthWord("   a   b\tc  d ", 4), "");
  EXPECT_EQ(NthWord("", 1), "");
  EXPECT_EQ(NthWord("     ", 1), "");
  // The text must hold a word here: the first one found is already past 0, which ends the scan.
  EXPECT_EQ(NthWord("a b", 0), "");
}

TEST(WordNumber, FollowsTheWordNumberRule) {
  struct Case {
    std::string_view word;
    std::optional<std::uint16_t> value;
  };
  // The size must follow the table: a surplus row does not compile, while a missing one becomes an
  // empty word with nullopt, which passes unnoticed.
  const std::array<Case, 14> cases{{
      {"184", 184},
      {"005", 5},
      {"0", 0},
      {"+7", 7},
      {"-1", 65535},
      {"65535", 65535},
      {"65536", 0},
      {"70000", 4464},
      // 10^20 is divisible by 2^16, so 10^20 - 1 leaves 65,535.
      {"99999999999999999999", 65535},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
      {"--", std::nullopt},
      {"1 2", std::nullopt},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(WordNumber(c.word), c.value) << "word '" << c.word << "'";
  }
}

TEST(ParseCount, FollowsTheCountRule) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> value;
  };
  // The rows at 2^31 pin both ends of the range: the negative is read, the positive refused. In "-
  // 4" the blank after the sign fails as a non-digit.
  const std::array<Case, 13> cases{{
      {"20", 20},
      {"   20", 20},
      {"+3", 3},
      {" -4", -4},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"- 4", std::nullopt},
      {"20 ", std::nullopt},
      {"2x", std::nullopt},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCount(c.text), c.value) << "text '" << c.text << "'";
  }
}

TEST(DayExtension, PadsToThreeDigits) {
  EXPECT_EQ(DayExtension(5), "005");
  EXPECT_EQ(DayExtension(36), "036");
  EXPECT_EQ(DayExtension(184), "184");
  // A fourth digit stays, since padding only ever adds.
  EXPECT_EQ(DayExtension(1234), "1234");
}

TEST(UpperCase, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("nodediff.a52"), "NODEDIFF.A52");
  // '`' and '{' stand just before 'a' and just after 'z', so a bound off by one would show; the
  // first two bytes lie outside ASCII.
  EXPECT_EQ(UpperCase("\x84\xe4{z}`@[_"), "\x84\xe4{Z}`@[_");
}

}  // namespace
}  // namespace text
