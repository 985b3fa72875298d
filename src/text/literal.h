// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A text as a string literal of the kind TOML's basic strings and JSON's strings share: in
// double quotes, with \" and \\, and \uXXXX for the control characters, so that every byte
// comes back.
#include <string>
#include <string_view>

namespace text {

// Bytes from 128 on are left as they are: the caller converts the text to UTF-8 before or after.
std::string StringLiteral(std::string_view text);

}  // namespace text
