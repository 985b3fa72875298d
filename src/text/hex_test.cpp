// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/hex.h"

#include <gtest/gtest.h>

#include <optional>

namespace text {
namespace {

// Checks both digit lookups against one table, where the two expected values differ only for the
// lower-case letters a to f. The other characters must give nothing in either lookup, including
// those that sit right beside the digit and letter ranges in ASCII.
TEST(HexDigitValue, DigitsAndLettersOfEitherCaseOrOnlyUpperCase) {
  struct Case {
    char c;
    std::optional<unsigned> upper;
    std::optional<unsigned> either;
  };
  const Case cases[] = {
      {.c = '0', .upper = 0, .either = 0},
      {.c = '9', .upper = 9, .either = 9},
      {.c = 'A', .upper = 10, .either = 10},
      {.c = 'F', .upper = 15, .either = 15},
      {.c = 'a', .upper = std::nullopt, .either = 10},
      {.c = 'f', .upper = std::nullopt, .either = 15},
      {.c = 'G', .upper = std::nullopt, .either = std::nullopt},
      {.c = 'g', .upper = std::nullopt, .either = std::nullopt},
      {.c = '/', .upper = std::nullopt, .either = std::nullopt},  // the characters around the
      {.c = ':', .upper = std::nullopt, .either = std::nullopt},  // digits and letters in ASCII
      {.c = '@', .upper = std::nullopt, .either = std::nullopt},
      {.c = '`', .upper = std::nullopt, .either = std::nullopt},
      {.c = '\0', .upper = std::nullopt, .either = std::nullopt},
      {.c = '\xC1', .upper = std::nullopt, .either = std::nullopt},  // 'A' with the top bit set
  };
  for (const Case& c : cases) {
    // The character is printed as its number on failure, since '\0' and '\xC1' would not show
    // readably. Expectations rather than assertions let the remaining characters be checked after
    // a mismatch.
    EXPECT_EQ(UpperHexDigitValue(c.c), c.upper) << static_cast<int>(c.c);
    EXPECT_EQ(HexDigitValue(c.c), c.either) << static_cast<int>(c.c);
  }
}

}  // namespace
}  // namespace text
