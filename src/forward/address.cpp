// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/address.h"

#include "text/hex.h"

namespace forward {
namespace {

constexpr char kBlank = ' ';

// The magnitude of a run of digits in `base`, or nothing when the run is empty, holds another
// character or exceeds `limit`.
std::optional<std::uint64_t> ReadDigits(std::string_view digits, unsigned base,
                                        std::uint64_t limit) {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) {
    const std::optional<unsigned> digit = text::HexDigitValue(c);
    if (!digit || *digit >= base) {
      return std::nullopt;
    }
    value = value * base + *digit;
    if (value > limit) {
      return std::nullopt;
    }
  }
  return value;
}

// Reads one number part of an address into `word`; false when it is not a number or lies
// outside 0 to 65535, and `word` is then left alone. Such a part is refused, not stored as its
// low 16 bits: 2:280/65546 would otherwise be 2:280/10, another system, and the NodeDiff would
// go there.
bool ReadWord(std::string_view text, std::uint16_t& word) {
  const std::optional<std::int32_t> value = ReadNumber(text);
  if (!value || *value < 0 || *value > 0xFFFF) {
    return false;
  }
  word = static_cast<std::uint16_t>(*value);
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.back() == kBlank) {
    text.remove_suffix(1);
  }
  while (!text.empty() && text.front() == kBlank) {
    text.remove_prefix(1);
  }
  return text;
}

// Splits `rest` at the first `separator`: the part before it, or nothing when it is absent;
// `rest` keeps what follows.
std::optional<std::string_view> TakeBefore(std::string_view& rest, char separator) {
  const std::size_t at = rest.find(separator);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view before = rest.substr(0, at);
  rest.remove_prefix(at + 1);
  return before;
}

}  // namespace

std::optional<std::int32_t> ReadNumber(std::string_view text) {
  while (!text.empty() && text.front() == kBlank) {
    text.remove_prefix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') {
    const std::optional<std::uint64_t> bits = ReadDigits(text.substr(1), 16, 0xFFFF'FFFFu);
    if (!bits) {
      return std::nullopt;
    }
    const std::uint32_t value = static_cast<std::uint32_t>(*bits);
    return static_cast<std::int32_t>(negative ? 0u - value : value);
  }
  // The magnitude of the most negative value is one more than that of the most positive one.
  const std::uint64_t limit = negative ? 0x8000'0000u : 0x7FFF'FFFFu;
  const std::optional<std::uint64_t> magnitude = ReadDigits(text, 10, limit);
  if (!magnitude) {
    return std::nullopt;
  }
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(value);
}

std::optional<FidoAddress> ParseAddress(std::string_view text, std::uint16_t defaultZone,
                                        std::uint16_t defaultNet) {
  std::string_view rest = TrimBlanks(text);
  if (rest.empty()) {
    return std::nullopt;
  }
  FidoAddress address{defaultZone, defaultNet, 0, 0};
  const std::optional<std::string_view> zone = TakeBefore(rest, ':');
  if (zone && !ReadWord(*zone, address.zone)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> net = TakeBefore(rest, '/');
  if (net && !ReadWord(*net, address.net)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> node = TakeBefore(rest, '.');
  if (node && !ReadWord(rest, address.point)) {
    return std::nullopt;
  }
  if (!ReadWord(node.value_or(rest), address.node)) {
    return std::nullopt;
  }
  return address;
}

std::string HexWord(std::uint16_t value) {
  std::string digits(4, '0');
  for (int at = 3; at >= 0; --at) {
    digits[static_cast<std::size_t>(at)] = text::kHexDigits[value & 0xFu];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return digits;
}

}  // namespace forward
