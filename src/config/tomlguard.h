// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keeping the TOML parser out of a branch it cannot take. The toml++ release this system builds
// with asks, wherever it skips white space, whether a character is Unicode white space, and for
// many code points above ASCII (U+00A1 to U+0499 among them: Latin-1 letters, Greek, Cyrillic)
// that question runs into a branch the library marks unreachable: undefined behaviour, not an
// error. So a text is first parsed in its ASCII shadow, where every such character stands as a
// '?', which TOML allows only in strings and comments, exactly where the parser asks nothing of
// a character; and the one place inside a string where it does ask, the start of a line that a
// multi-line string's line-ending backslash continues, is looked at before the text itself is
// parsed. A text that is not UTF-8 is refused before all that, so that its shadow lexes as the
// text itself does. And the parser builds a key of many dotted parts, or a table header of many,
// as tables nested that deep, which it then takes apart by recursion: some 300,000 parts, a
// file far below the size limit, overflow the stack. So keys and brackets nested deeper than a
// configuration can be, and keys longer than any of its keys, are refused before that.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/toml.h"

namespace config {

// A configuration nests two levels ([[Forward]], then Name); deeper keys are unknown keys, which
// are refused with their names up to this depth, and as nested too deep beyond it.
inline constexpr std::size_t kDeepestNesting = 16;
// A configuration's keys are single words of a few characters.
inline constexpr std::size_t kLongestKey = 256;

// The first key nested more than kDeepestNesting levels deep (table header parts, dotted key
// parts, and the arrays and inline tables around it), or array or inline table opened that deep,
// or key longer than kLongestKey characters, as a refusal with its position; nothing when there
// is none. Looked for in a text that is UTF-8, before any parser sees it.
std::optional<Problem> FindNestingBeyondLimits(std::string_view text);

// The first byte that begins no valid UTF-8 sequence, as a syntax error with its position; the
// other checks below take a text without one.
std::optional<Problem> FindInvalidUtf8(std::string_view text);

// The text with every character above ASCII (a UTF-8 lead byte and its continuation bytes) as
// one '?', so that lines and columns, counted in characters, stay where they are.
std::string AsciiShadow(std::string_view text);

// In a text whose shadow the parser accepts: the first character above ASCII that begins a line
// continued by a multi-line basic string's line-ending backslash (after the white space the
// backslash skips), as a syntax error; nothing when there is none.
std::optional<Problem> FindContinuationOutsideAscii(std::string_view text);

// The code point of the character at `line` and `column` (from 1, in characters) when it lies
// above ASCII: a syntax error found there in the shadow is about it, not about its '?'.
std::optional<char32_t> CharacterAboveAsciiAt(std::string_view text, unsigned line,
                                              unsigned column);

}  // namespace config
