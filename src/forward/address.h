// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// FidoNet addresses: the zone:net/node.point record, read from the text a sysop typed, printed
// for the control lines of a message, and the four hexadecimal digits of a word that outbound
// names and message serial numbers are made of.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nodelist/entry.h"

namespace forward {

// The zone:net/node.point record that NodeLists list their entries by: forwarding reads an
// address typed in the configuration into it, with the defaults and number forms below.
using FidoAddress = nodelist::Address;

// A number as addresses and message file names write it: blanks before it are skipped, then
// an optional sign, then decimal digits or "$" and hexadecimal digits, and nothing after. A
// decimal value must fit a signed 32-bit integer, a hexadecimal one 32 bits (read as the
// signed value of those bits).
std::optional<std::int32_t> ReadNumber(std::string_view text);

// Reads "zone:net/node.point"; a missing zone or net takes the default, a missing point is 0.
// The separators are taken in that order, each at its first occurrence in what is left, and
// every number must lie within 0 to 65535 (a negative part or one above 65535 makes the text
// invalid). Blanks around the whole text are ignored.
std::optional<FidoAddress> ParseAddress(std::string_view text, std::uint16_t defaultZone,
                                        std::uint16_t defaultNet);

// "zone:net/node", and ".point" only when the point is not 0.
using nodelist::FormatAddress;

// The four upper-case hexadecimal digits of `value`, most significant first.
std::string HexWord(std::uint16_t value);

}  // namespace forward
