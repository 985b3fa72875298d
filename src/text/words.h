// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Text helpers shared by the pipeline: letters and digits, words of a line, the word-number
// rule, the count rule of NodeDiff commands, day-number extensions and upper case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// An ASCII letter (a to z, A to Z) and a decimal digit: the characters of which extensions and
// numbers are made.
bool IsLetter(char c);
bool IsDigit(char c);
// The n-th word (from 1) of a text split at blanks (character 32 only; leading blanks are
// skipped, a run of blanks is one separator); empty when the text has fewer words.
std::string_view NthWord(std::string_view text, int n);
// Word-number rule: the whole word is an optional sign and decimal digits; the value is taken
// modulo 65,536. An empty word is not a number.
std::optional<std::uint16_t> WordNumber(std::string_view word);
// Count rule: blanks before the number, an optional '+' or '-', digits, nothing after; read
// as a signed 32-bit integer (nullopt when empty, malformed or out of range).
std::optional<std::int32_t> ParseCount(std::string_view text);
// The day number with leading zeros to three digits (5 gives "005").
std::string DayExtension(unsigned dayNumber);
// The last two characters of a day-number extension (all of it when shorter): what the names
// of a week's packed NodeDiffs (NODEDIFF.A52) and of an outside index (NODELIST.i52) keep.
std::string_view LastTwoCharacters(std::string_view extension);
// Only the letters a to z changed to A to Z.
std::string UpperCase(std::string_view text);

}  // namespace text
