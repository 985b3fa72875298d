// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pieces the FidoNet binary formats are built from: 16-bit little-endian words and text
// fields, fixed-width or NUL-terminated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace forward {

void PutWord(std::string& bytes, std::uint16_t value);

// A field of `width` bytes: the text cut to `width` characters, the rest NUL. A text that
// fills the field has no NUL.
void PutFixedText(std::string& bytes, std::string_view text, std::size_t width);

// A field of `width` bytes that always holds a NUL: the text cut to `width` - 1 characters,
// the rest NUL.
void PutTerminatedText(std::string& bytes, std::string_view text, std::size_t width);

// The text cut to `longest` characters, then its NUL.
void PutNulText(std::string& bytes, std::string_view text, std::size_t longest);

}  // namespace forward
