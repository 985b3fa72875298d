// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Code page 437, the character set of every text the program keeps, and UTF-8, the character
// set of the Linux console and of the configuration tool's TOML files.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Bytes 128-255 become their Unicode characters; bytes below 128 stay as they are.
std::string Cp437ToUtf8(std::string_view cp437);
// The picture of one byte on the console: the control bytes 1-31 and 127 as their CP437
// symbols (byte 0 as a blank), every other byte as in Cp437ToUtf8. The console
// uses it so that no byte of a file's text reaches the terminal as a control character.
std::string Cp437ToUtf8Picture(unsigned char byte);
// The picture of one byte on a console whose character set is not UTF-8 (LC_ALL=C): printable
// ASCII as it is; the dots 249 and 250 as '.'; box lines as '-', '|' and '+'; shades and
// blocks as '#'; a letter with an accent as the letter; byte 0 as a blank and any other byte
// as '?', so that such a console gets ASCII only.
char Cp437AsciiPicture(unsigned char byte);
// The CP437 bytes of a UTF-8 text; nullopt when a character has no CP437 form or the UTF-8
// is malformed.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);
// True when the text is well-formed UTF-8 (plain ASCII is).
bool IsUtf8(std::string_view text);
// The same for a text the system hands the program (an argument, an environment value): a
// character with no CP437 form, and each byte of malformed UTF-8, becomes '?', so that such a
// text, taken for a file name, names no file the program could mean.
std::string Utf8ToCp437Replacing(std::string_view utf8);

}  // namespace platform
