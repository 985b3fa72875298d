#pragma once
// A check of a TOML text before the parser reads it. The toml++ release this system builds with
// asks, wherever it skips white space, whether a character is Unicode white space, and for the
// code points U+00A1 to U+0499 (Latin-1 letters, Greek, Cyrillic) that question runs into a
// branch the library marks unreachable: undefined behaviour, not an error. Such a character is
// a syntax error in TOML everywhere the parser asks, but one: the first character after the
// white space that a multi-line string's line-ending backslash skips. So every non-ASCII byte
// outside a quoted string or a comment, and one right after a backslash and its white space in
// a multi-line basic string, is refused here with its position, before the parser sees it.
#include <optional>
#include <string_view>

#include "config/toml.h"

namespace config {

// The first such character as a syntax error (line and column from 1, the column counted in
// characters as the parser counts it), or nothing when the parser may read the whole text.
std::optional<Problem> FindCharacterTheParserCannotRead(std::string_view text);

}  // namespace config
