// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A text in double quotes with the escapes that TOML's basic strings and JSON's strings share:
// \" and \\, and \uXXXX for the control characters, so that every byte comes back.
#include <string>
#include <string_view>

namespace text {

// Bytes from 128 on are left as they are: the caller converts the text to UTF-8 before or after.
std::string Quoted(std::string_view text);

}  // namespace text
