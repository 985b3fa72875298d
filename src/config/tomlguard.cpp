// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/tomlguard.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace config {
namespace {

constexpr std::string_view kNotUtf8 = "syntax error: the text is not UTF-8 here";
constexpr std::string_view kAfterContinuation =
    "syntax error: a character outside ASCII follows a backslash in a multi-line string; "
    "begin the continued line with an ASCII character";

bool IsAscii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsWhiteSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// The text read character by character, with the position of the character in hand.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;
  unsigned line = 1;
  unsigned column = 1;
  std::size_t passed = 0;  // characters passed so far

  bool AtEnd() const { return at >= text.size(); }
  char Peek() const { return text[at]; }
  bool StartsWith(std::string_view s) const { return text.substr(at).starts_with(s); }
  // On to the next character: a UTF-8 lead byte takes its continuation bytes along.
  void Advance() {
    if (AtEnd()) {
      return;
    }
    if (text[at] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    ++at;
    ++passed;
    while (at < text.size() && IsContinuationByte(text[at])) {
      ++at;
    }
  }
  void Advance(std::size_t characters) {
    for (std::size_t i = 0; i < characters && !AtEnd(); ++i) {
      Advance();
    }
  }
};

void SkipComment(Cursor& c) {
  while (!c.AtEnd() && c.Peek() != '\n') {
    c.Advance();
  }
}

void SkipSingleLineString(Cursor& c, char quote) {
  c.Advance();
  while (!c.AtEnd() && c.Peek() != quote) {
    if (quote == '"' && c.Peek() == '\\') {
      c.Advance();
    }
    c.Advance();
  }
  c.Advance();  // the closing quote
}

// The closing delimiter may carry up to two more quotes, which belong to the string.
void SkipClosingDelimiter(Cursor& c, char quote) {
  c.Advance(3);
  for (int extra = 0; extra < 2 && !c.AtEnd() && c.Peek() == quote; ++extra) {
    c.Advance();
  }
}

// Skips the whole string. The first character above ASCII that begins a line continued by a
// line-ending backslash goes to `continuation`, when one is asked for.
void SkipMultiLineString(Cursor& c, char quote, std::optional<Problem>* continuation = nullptr) {
  const std::string delimiter(3, quote);
  c.Advance(3);
  while (!c.AtEnd() && !c.StartsWith(delimiter)) {
    if (quote == '"' && c.Peek() == '\\') {
      c.Advance();
      if (!c.AtEnd() && IsWhiteSpace(c.Peek())) {
        while (!c.AtEnd() && IsWhiteSpace(c.Peek())) {
          c.Advance();
        }
        if (continuation && !*continuation && !c.AtEnd() && !IsAscii(c.Peek())) {
          *continuation = Problem{c.line, c.column, "", std::string(kAfterContinuation)};
        }
        continue;
      }
    }
    c.Advance();
  }
  SkipClosingDelimiter(c, quote);
}

void SkipString(Cursor& c) {
  const char quote = c.Peek();
  if (c.StartsWith(std::string(3, quote))) {
    SkipMultiLineString(c, quote);
  } else {
    SkipSingleLineString(c, quote);
  }
}

// A key as written: where it begins, its parts and its length in characters, from its first
// part to the end of its last.
struct KeyShape {
  unsigned line = 0;
  unsigned column = 0;
  std::size_t parts = 0;
  std::size_t length = 0;
};

bool IsBareKeyCharacter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
         ch == '_' || ch == '-';
}

void SkipBlanks(Cursor& c) {
  while (!c.AtEnd() && (c.Peek() == ' ' || c.Peek() == '\t')) {
    c.Advance();
  }
}

// Reads the key at the cursor, up to what follows its last part ('=' or ']' in a valid text):
// bare and quoted parts joined by dots. Nothing is read when no key begins there.
KeyShape ReadKeyShape(Cursor& c) {
  SkipBlanks(c);
  KeyShape key{c.line, c.column, 0, 0};
  const std::size_t start = c.passed;
  for (;;) {
    if (c.AtEnd()) {
      break;
    }
    if (c.Peek() == '"' || c.Peek() == '\'') {
      SkipSingleLineString(c, c.Peek());
    } else if (IsBareKeyCharacter(c.Peek())) {
      while (!c.AtEnd() && IsBareKeyCharacter(c.Peek())) {
        c.Advance();
      }
    } else {
      break;
    }
    ++key.parts;
    key.length = c.passed - start;
    SkipBlanks(c);
    if (c.AtEnd() || c.Peek() != '.') {
      break;
    }
    c.Advance();
    SkipBlanks(c);
  }
  return key;
}

Problem TooDeep(unsigned line, unsigned column, std::size_t depth) {
  return {line, column, "",
          "nested " + std::to_string(depth) + " levels deep: a configuration has two levels, " +
              "and no more than " + std::to_string(kDeepestNesting) + " are read"};
}

// A value or an inline table that is open where the cursor is.
struct OpenValue {
  bool inlineTable = false;  // else an array
  std::size_t depth = 0;     // an array's values lie at this depth, an inline table's keys below it
};

// The length of the UTF-8 sequence at `at`, 0 when none begins there: a lead byte with too few
// or wrong continuation bytes, an overlong form, a surrogate or a code point past U+10FFFF.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuationByte(static_cast<char>(byte(i)))) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::optional<Problem> FindInvalidUtf8(std::string_view text) {
  unsigned line = 1;
  unsigned column = 1;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (!IsAscii(text[at])) {
      length = SequenceLength(text, at);
      if (length == 0) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[at]));
        return Problem{line, column, "", std::string(kNotUtf8) + " (byte " + byte + ")"};
      }
    }
    if (text[at] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    at += length;
  }
  return std::nullopt;
}

std::string AsciiShadow(std::string_view text) {
  std::string shadow;
  shadow.reserve(text.size());
  for (const char c : text) {
    if (IsAscii(c)) {
      shadow += c;
    } else if (!IsContinuationByte(c)) {
      shadow += '?';
    }
  }
  return shadow;
}

std::optional<char32_t> CharacterAboveAsciiAt(std::string_view text, unsigned line,
                                              unsigned column) {
  Cursor c{text};
  while (!c.AtEnd() && (c.line < line || (c.line == line && c.column < column))) {
    c.Advance();
  }
  if (c.AtEnd() || c.line != line || c.column != column || IsAscii(c.Peek())) {
    return std::nullopt;
  }
  // The code point of the sequence; the text is UTF-8 (FindInvalidUtf8), so one begins here.
  const std::size_t length = SequenceLength(text, c.at);
  const auto lead = static_cast<unsigned char>(c.Peek());
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[c.at + i]) & 0x3F);
  }
  return code;
}

// The text is TOML the parser accepts, so its strings and comments are where the lexical rules
// put them, and the escapes inside basic strings are valid ones.
std::optional<Problem> FindContinuationOutsideAscii(std::string_view text) {
  Cursor c{text};
  while (!c.AtEnd()) {
    const char ch = c.Peek();
    if (ch == '#') {
      SkipComment(c);
    } else if (c.StartsWith("\"\"\"") || c.StartsWith("'''")) {
      std::optional<Problem> continuation;
      SkipMultiLineString(c, ch, &continuation);
      if (continuation) {
        return continuation;
      }
    } else if (ch == '"' || ch == '\'') {
      SkipSingleLineString(c, ch);
    } else {
      c.Advance();
    }
  }
  return std::nullopt;
}

// The lexical rules are enough to see every key and every bracket: a table header is a '['
// at the start of a line outside any value, a key begins a line or follows the '{' or ',' of an
// inline table, and after its '=' comes a value, in which '[' opens an array and '{' an inline
// table. The text need not be valid TOML: whatever it holds, the scan ends, and it only looks.
std::optional<Problem> FindNestingBeyondLimits(std::string_view text) {
  Cursor c{text};
  std::vector<OpenValue> open;  // never more than kDeepestNesting: the scan stops before
  std::size_t tableDepth = 0;   // the parts of the last table header
  std::size_t valueDepth = 0;   // where the value being read lies
  bool keyNext = true;
  const auto judge = [&](const KeyShape& key, std::size_t base) -> std::optional<Problem> {
    if (base + key.parts > kDeepestNesting) {
      return TooDeep(key.line, key.column, base + key.parts);
    }
    if (key.length > kLongestKey) {
      return Problem{key.line, key.column, "",
                     "a key of " + std::to_string(key.length) + " characters: no more than " +
                         std::to_string(kLongestKey) + " are read"};
    }
    return std::nullopt;
  };
  while (!c.AtEnd()) {
    const char ch = c.Peek();
    if (ch == '\n') {
      c.Advance();
      keyNext = keyNext || open.empty();
    } else if (ch == ' ' || ch == '\t' || ch == '\r') {
      c.Advance();
    } else if (ch == '#') {
      SkipComment(c);
    } else if (keyNext && open.empty() && ch == '[') {
      c.Advance(c.StartsWith("[[") ? 2 : 1);
      const KeyShape header = ReadKeyShape(c);
      if (std::optional<Problem> problem = judge(header, 0)) {
        return problem;
      }
      tableDepth = header.parts;
      keyNext = false;
    } else if (keyNext) {
      const std::size_t base = open.empty() ? tableDepth : open.back().depth;
      const KeyShape key = ReadKeyShape(c);
      if (std::optional<Problem> problem = judge(key, base)) {
        return problem;
      }
      valueDepth = base + key.parts;
      keyNext = false;
      if (!c.AtEnd() && c.Peek() == '=') {
        c.Advance();
      }
    } else if (ch == '"' || ch == '\'') {
      SkipString(c);
    } else if (ch == '[' || ch == '{') {
      const OpenValue value{ch == '{', ch == '{' ? valueDepth : valueDepth + 1};
      if (std::max(value.depth, open.size() + 1) > kDeepestNesting) {
        return TooDeep(c.line, c.column, std::max(value.depth, open.size() + 1));
      }
      open.push_back(value);
      valueDepth = value.depth;
      keyNext = value.inlineTable;
      c.Advance();
    } else if (ch == ']' || ch == '}') {
      if (!open.empty()) {
        open.pop_back();
      }
      if (!open.empty()) {
        valueDepth = open.back().depth;
      }
      c.Advance();
    } else if (ch == ',') {
      keyNext = !open.empty() && open.back().inlineTable;
      if (!open.empty()) {
        valueDepth = open.back().depth;
      }
      c.Advance();
    } else {
      c.Advance();  // a character of a number, a date or a word
    }
  }
  return std::nullopt;
}

}  // namespace config
