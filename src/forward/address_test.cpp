// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace forward {

// Checks the number and address readers against tables of texts, and the two printers against
// literal strings. An empty optional in a table stands for a refused text, so one comparison
// covers both acceptance and refusal. The tests share no state and need no order. The stream form
// here writes the point even when it is 0, unlike FormatAddress.
void PrintTo(const FidoAddress& address, std::ostream* out) {
  *out << address.zone << ':' << address.net << '/' << address.node << '.' << address.point;
}

namespace {

// Rows whose text names both zone and net use 7 for the defaults, a value absent from their
// expected zone and net, so a default taken by mistake shows up.
struct AddressCase {
  std::string text;
  std::uint16_t defaultZone;
  std::uint16_t defaultNet;
  std::optional<FidoAddress> expected;
};

// The typed forms a sysop uses, with what they mean; an invalid text is refused whole.
TEST(ParseAddress, ReadsTheTypedForms) {
  // "2:280" has no slash, so 280 is the node and the net falls back to 301. A part that is present
  // but empty, as in "2:/1", is refused instead of taking the default. "2: 280/1" passes because
  // ReadNumber skips leading blanks, while "2 :280/1" leaves a blank after the digit.
  const AddressCase cases[] = {
      {"2:280/1", 7, 7, FidoAddress{2, 280, 1, 0}},
      {"2:280/1.5", 7, 7, FidoAddress{2, 280, 1, 5}},
      {" 2:280/1 ", 7, 7, FidoAddress{2, 280, 1, 0}},
      {"280/1", 2, 7, FidoAddress{2, 280, 1, 0}},
      {"1", 2, 280, FidoAddress{2, 280, 1, 0}},
      {"1.5", 2, 280, FidoAddress{2, 280, 1, 5}},
      {"2:280", 7, 301, FidoAddress{2, 301, 280, 0}},
      {"2: 280/1", 7, 7, FidoAddress{2, 280, 1, 0}},
      {"2 :280/1", 7, 7, std::nullopt},
      {"2:$118/1", 7, 7, FidoAddress{2, 280, 1, 0}},
      {"2:280/1.5.6", 7, 7, std::nullopt},
      {"2:280/1@fidonet", 7, 7, std::nullopt},
      {"2:/1", 7, 7, std::nullopt},
      {"", 7, 7, std::nullopt},
      {"   ", 7, 7, std::nullopt},
      // The edge cases beyond the typed forms.
      {"2:280/1.", 7, 7, std::nullopt},
      {"2:280/1.0", 7, 7, FidoAddress{2, 280, 1, 0}},
      {"2:$fFfF/+$1", 7, 7, FidoAddress{2, 65535, 1, 0}},
      {"-0:65535/65535.65535", 7, 7, FidoAddress{0, 65535, 65535, 65535}},
      // A part outside 0-65535 is refused, never stored as its low 16 bits: 65546 would be 10.
      {"2:280/65546", 7, 7, std::nullopt},
      {"70000:280/1", 7, 7, std::nullopt},
      {"2:65536/1", 7, 7, std::nullopt},
      {"2:280/1.65536", 7, 7, std::nullopt},
      {"2:280/-1", 7, 7, std::nullopt},
      {"-2:280/1", 7, 7, std::nullopt},
      {"2:280/1.-5", 7, 7, std::nullopt},
      {"2:$10000/1", 7, 7, std::nullopt},
      {"2:280/$FFFFFFFF", 7, 7, std::nullopt},
      {"2:280/-$1", 7, 7, std::nullopt},
      {"65546", 2, 280, std::nullopt},
      {"2:280/", 7, 7, std::nullopt},
      {"2:280/1 .5", 7, 7, std::nullopt},
      {"2:280/1\t", 7, 7, std::nullopt},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(ParseAddress(c.text, c.defaultZone, c.defaultNet), c.expected)
        << '"' << c.text << '"';
  }
}

TEST(ReadNumber, TakesDecimalAndHexadecimalWithinThirtyTwoBits) {
  // The negative limit is one larger in magnitude, so -2147483648 passes and 2147483648 does not.
  // Hexadecimal is read as 32 bits, which makes $FFFFFFFF -1. Trailing blanks are refused here;
  // ParseAddress trims them beforehand.
  const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
      {"0012", 12},
      {"  +7", 7},
      {"-0", 0},
      {"$1aF", 0x1AF},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$FFFFFFFF", -1},
      {"$100000000", std::nullopt},
      {"7 ", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"1a", std::nullopt},
      {"readme", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ReadNumber(text), expected) << '"' << text << '"';
  }
}

TEST(FormatAddress, PrintsUnsignedWordsAndAPointOnlyWhenThereIsOne) {
  EXPECT_EQ(FormatAddress({2, 280, 1, 0}), "2:280/1");
  EXPECT_EQ(FormatAddress({2, 280, 1, 5}), "2:280/1.5");
  EXPECT_EQ(FormatAddress({65535, 0, 65535, 65535}), "65535:0/65535.65535");
}

// 280 is 0x118, so the leading zero shows that the width stays at four digits.
TEST(HexWord, GivesFourUpperCaseDigits) {
  EXPECT_EQ(HexWord(280), "0118");
  EXPECT_EQ(HexWord(1), "0001");
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0xABCD), "ABCD");
  EXPECT_EQ(HexWord(65535), "FFFF");
}

}  // namespace
}  // namespace forward
