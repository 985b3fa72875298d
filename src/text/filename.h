// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The two parts of the name of a section's list or NodeDiff, NAME.EXT, as the directory search
// tells them apart: the extension and what it says (a day number, or a letter-named file).
#include <string_view>

namespace text {

// The characters after the last "." of `name` (a name without its directory); empty without
// one. The DOS-style search matches a pattern's extension against this same part, so NAME.???
// finds exactly the names whose base is NAME, a base with a "." in it included.
std::string_view ExtensionOf(std::string_view name);
// The name before its last "."; all of it without one.
std::string_view BaseOf(std::string_view name);
// True for a day number's extension: three digits, as a plain NodeDiff's or list's (052).
bool IsDayExtension(std::string_view extension);
// True when the extension of `name` is a letter and two digits: a packed NodeDiff (NODEDIFF.A52)
// or a NodeDiff sent as plain text under such a name (tqwnet.d22). The two digits are the last
// two of the day number; a plain NodeDiff's extension begins with a digit.
bool IsLetterNamed(std::string_view name);

}  // namespace text
