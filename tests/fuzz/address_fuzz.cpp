// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the address reader: ParseAddress and ReadNumber against a model written from the
// address rules (blanks trimmed around the text, ":" then "/" then "." each at its first
// occurrence, every part an optional sign and decimal digits or "$" and hexadecimal digits
// within 32 bits and its value within 0 to 65535), and FormatAddress read back to the same
// record.
//
// Input: two bytes of default zone, two of default net, then the address text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "forward/address.h"
#include "fuzz_support.h"

namespace {

// A number part by the rules: the value, or nothing when it is not one.
std::optional<long long> ModelNumber(std::string_view part) {
  std::size_t at = 0;
  while (at < part.size() && part[at] == ' ') {
    ++at;
  }
  bool negative = false;
  if (at < part.size() && (part[at] == '+' || part[at] == '-')) {
    negative = part[at] == '-';
    ++at;
  }
  bool hex = false;
  if (at < part.size() && part[at] == '$') {
    hex = true;
    ++at;
  }
  const std::string_view digits = part.substr(at);
  const std::string_view allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string_view::npos) {
    return std::nullopt;
  }
  unsigned long long magnitude = 0;
  for (const char c : digits) {
    const unsigned digit =
        c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > 0xFFFF'FFFFull) {
      return std::nullopt;
    }
  }
  if (hex) {
    const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  if (magnitude > (negative ? 0x8000'0000ull : 0x7FFF'FFFFull)) {
    return std::nullopt;
  }
  return negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

std::optional<forward::FidoAddress> ModelAddress(std::string text, std::uint16_t zone,
                                                 std::uint16_t net) {
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  while (!text.empty() && text.front() == ' ') {
    text.erase(0, 1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  forward::FidoAddress address{zone, net, 0, 0};
  const auto word = [](std::string_view part, std::uint16_t& into) {
    const std::optional<long long> value = ModelNumber(part);
    if (!value || *value < 0 || *value > 65535) {
      return false;
    }
    into = static_cast<std::uint16_t>(*value);
    return true;
  };
  if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
    if (!word(std::string_view(text).substr(0, colon), address.zone)) {
      return std::nullopt;
    }
    text.erase(0, colon + 1);
  }
  if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
    if (!word(std::string_view(text).substr(0, slash), address.net)) {
      return std::nullopt;
    }
    text.erase(0, slash + 1);
  }
  std::string_view node = text;
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
    if (!word(std::string_view(text).substr(dot + 1), address.point)) {
      return std::nullopt;
    }
    node = std::string_view(text).substr(0, dot);
  }
  if (!word(node, address.node)) {
    return std::nullopt;
  }
  return address;
}

std::string Show(const std::optional<forward::FidoAddress>& address) {
  if (!address) {
    return "invalid";
  }
  return std::to_string(address->zone) + "," + std::to_string(address->net) + "," +
         std::to_string(address->node) + "," + std::to_string(address->point);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  const std::uint16_t zone = input.Word();
  const std::uint16_t net = input.Word();
  const std::string text(input.rest);

  const std::optional<forward::FidoAddress> parsed = forward::ParseAddress(text, zone, net);
  const std::optional<forward::FidoAddress> model = ModelAddress(text, zone, net);
  fuzz::Expect(parsed == model, "ParseAddress(\"" + text + "\") gave " + Show(parsed) +
                                    ", the rules " + Show(model));

  const std::optional<std::int32_t> number = forward::ReadNumber(text);
  const std::optional<long long> modelNumber = ModelNumber(text);
  fuzz::Expect(number.has_value() == modelNumber.has_value() &&
                   (!number || static_cast<long long>(*number) == *modelNumber),
               "ReadNumber(\"" + text + "\")");

  if (parsed) {
    // The printed form reads back to the same record, whatever the defaults.
    const std::string printed = forward::FormatAddress(*parsed);
    fuzz::Expect(printed.find(".0") == std::string::npos || parsed->point != 0,
                 "a point of 0 printed: " + printed);
    fuzz::Expect(forward::ParseAddress(printed, 0, 0) == parsed,
                 "FormatAddress read back: " + printed);
    for (const std::uint16_t word : {parsed->zone, parsed->net, parsed->node, parsed->point}) {
      const std::string hex = forward::HexWord(word);
      fuzz::Expect(hex.size() == 4 &&
                       hex.find_first_not_of("0123456789ABCDEF") == std::string::npos &&
                       forward::ReadNumber("$" + hex) == word,
                   "HexWord " + hex);
    }
  }
  return 0;
}
