// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/hex.h"

namespace text {

std::optional<unsigned> UpperHexDigitValue(char c) {
  const std::size_t place = kHexDigits.find(c);
  if (place == std::string_view::npos) {
    return std::nullopt;
  }
  return static_cast<unsigned>(place);
}

// Only the ASCII letters a to f are folded: no other character may become a digit.
std::optional<unsigned> HexDigitValue(char c) {
  return UpperHexDigitValue(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
}

}  // namespace text
