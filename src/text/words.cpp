// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/words.h"

#include <algorithm>
#include <limits>

namespace text {

// Takes words and numbers out of text and formats day numbers, keeping no state between calls. The
// views handed back point into the caller's text and last only as long as it does. Both number
// readers rely on the same digit test and give nullopt for malformed input, but on overflow one
// wraps and the other refuses.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view NthWord(std::string_view text, int n) {
  std::size_t pos = 0;
  for (int word = 1;; ++word) {
    while (pos < text.size() && text[pos] == ' ') {
      ++pos;
    }
    if (pos == text.size()) {
      return {};
    }
    std::size_t stop = text.find(' ', pos);
    if (stop == std::string_view::npos) {
      stop = text.size();
    }
    if (word == n) {
      return text.substr(pos, stop - pos);
    }
    if (word > n) {  // n below 1 names no word
      return {};
    }
    pos = stop;
  }
}

std::optional<std::uint16_t> WordNumber(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (word.empty()) {
    return std::nullopt;
  }
  std::uint16_t value = 0;  // unsigned arithmetic wraps: the value modulo 65,536
  for (char c : word) {
    if (!IsDigit(c)) {
      return std::nullopt;
    }
    // For "70000" the last step makes 7000 * 10 + 0 = 70000, which the cast cuts to 70000 - 65536
    // = 4464.
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(c - '0'));
  }
  return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

std::optional<std::int32_t> ParseCount(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Catches a lone sign as well as empty or blank text; the digit loop would let them through as
  // 0.
  if (pos == text.size()) {
    return std::nullopt;
  }
  // The magnitude may reach 2^31, so that -2147483648 is read; only a positive value of 2^31
  // is out of range.
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) {
      return std::nullopt;
    }
    value = value * 10 + (text[pos] - '0');
    // Tested after each digit, so the value is at most 2^31 before the next multiplication and
    // cannot overflow 64 bits, however long the text.
    if (value > kLimit) {
      return std::nullopt;
    }
  }
  if (negative) {
    return static_cast<std::int32_t>(-value);
  }
  if (value == kLimit) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

std::string DayExtension(unsigned dayNumber) {
  std::string text = std::to_string(dayNumber);
  // The test also guards the unsigned subtraction: with four digits, 3 - 4 would wrap to a huge
  // count.
  if (text.size() < 3) {
    text.insert(0, 3 - text.size(), '0');
  }
  return text;
}

std::string_view LastTwoCharacters(std::string_view extension) {
  // The minimum keeps the start from falling below zero: "052" is cut at 1, "5" at 0.
  return extension.substr(extension.size() - std::min<std::size_t>(extension.size(), 2));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

}  // namespace text
