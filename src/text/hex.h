// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Hexadecimal digits: the one table of them and the value of a digit character.
#include <optional>
#include <string_view>

namespace text {

// The digits in the order of their values; written forms use these upper-case letters.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The value of a digit of kHexDigits, or nothing for any other character (a lower-case letter
// among them).
std::optional<unsigned> UpperHexDigitValue(char c);
// The value of a hexadecimal digit in either case, or nothing for any other character.
std::optional<unsigned> HexDigitValue(char c);

}  // namespace text
