// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/tomlguard.h"

#include <cstddef>
#include <cstdio>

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

std::optional<Problem> SkipMultiLineString(Cursor& c, char quote) {
  const std::string delimiter(3, quote);
  c.Advance(3);
  while (!c.AtEnd() && !c.StartsWith(delimiter)) {
    if (quote == '"' && c.Peek() == '\\') {
      c.Advance();
      if (!c.AtEnd() && IsWhiteSpace(c.Peek())) {
        while (!c.AtEnd() && IsWhiteSpace(c.Peek())) {
          c.Advance();
        }
        if (!c.AtEnd() && !IsAscii(c.Peek())) {
          return Problem{c.line, c.column, "", std::string(kAfterContinuation)};
        }
        continue;
      }
    }
    c.Advance();
  }
  SkipClosingDelimiter(c, quote);
  return std::nullopt;
}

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
      if (std::optional<Problem> problem = SkipMultiLineString(c, ch)) {
        return problem;
      }
    } else if (ch == '"' || ch == '\'') {
      SkipSingleLineString(c, ch);
    } else {
      c.Advance();
    }
  }
  return std::nullopt;
}

}  // namespace config
