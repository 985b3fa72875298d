#include "config/tomlguard.h"

#include <cstddef>
#include <string>

namespace config {
namespace {

constexpr std::string_view kOutside =
    "syntax error: a character outside ASCII stands outside a quoted string or comment";
constexpr std::string_view kAfterContinuation =
    "syntax error: a character outside ASCII follows a backslash in a multi-line string; "
    "begin the continued line with an ASCII character";

bool IsAscii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

// The text read byte by byte, with the position of the byte in hand.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;
  unsigned line = 1;
  unsigned column = 1;

  bool AtEnd() const { return at >= text.size(); }
  char Peek() const { return text[at]; }
  bool StartsWith(std::string_view s) const { return text.substr(at).starts_with(s); }
  void Advance() {
    if (text[at] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      ++column;  // a UTF-8 continuation byte belongs to the character before it
    }
    ++at;
  }
  void Advance(std::size_t bytes) {
    for (std::size_t i = 0; i < bytes && !AtEnd(); ++i) {
      Advance();
    }
  }
  Problem Here(std::string_view reason) const {
    // The column names the character, not the continuation byte in hand.
    return {line, column, "", std::string(reason)};
  }
};

void SkipComment(Cursor& c) {
  while (!c.AtEnd() && c.Peek() != '\n') {
    c.Advance();
  }
}

// A single-line string ends at its closing quote or, unclosed, at the end of its line (which
// the parser then refuses).
void SkipSingleLineString(Cursor& c, char quote) {
  c.Advance();
  while (!c.AtEnd() && c.Peek() != quote && c.Peek() != '\n') {
    if (quote == '"' && c.Peek() == '\\') {
      c.Advance();
      if (c.AtEnd() || c.Peek() == '\n') {
        break;
      }
    }
    c.Advance();
  }
  if (!c.AtEnd() && c.Peek() == quote) {
    c.Advance();
  }
}

// The closing delimiter may carry up to two more quotes, which belong to the string.
void SkipClosingDelimiter(Cursor& c, char quote) {
  c.Advance(3);
  for (int extra = 0; extra < 2 && !c.AtEnd() && c.Peek() == quote; ++extra) {
    c.Advance();
  }
}

bool IsWhiteSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

std::optional<Problem> SkipMultiLineString(Cursor& c, char quote) {
  const std::string delimiter(3, quote);
  c.Advance(3);
  while (!c.AtEnd()) {
    if (c.StartsWith(delimiter)) {
      SkipClosingDelimiter(c, quote);
      return std::nullopt;
    }
    if (quote == '"' && c.Peek() == '\\') {
      c.Advance();
      if (!c.AtEnd() && IsWhiteSpace(c.Peek())) {
        while (!c.AtEnd() && IsWhiteSpace(c.Peek())) {
          c.Advance();
        }
        if (!c.AtEnd() && !IsAscii(c.Peek())) {
          return c.Here(kAfterContinuation);
        }
        continue;
      }
      if (!c.AtEnd() && !IsAscii(c.Peek())) {
        return c.Here(kAfterContinuation);
      }
    }
    if (!c.AtEnd()) {
      c.Advance();
    }
  }
  return std::nullopt;
}

// A quote opens a string only where one can begin: at the start of a line, after "=", "[", ",",
// "{" or the "." of a dotted key. Anywhere else it is part of a damaged value, which the
// parser reads on, asking of each character whether it ends the value.
bool OpensAString(char lastSignificant) {
  return std::string_view("\n=[,{.").find(lastSignificant) != std::string_view::npos;
}

}  // namespace

std::optional<Problem> FindCharacterTheParserCannotRead(std::string_view text) {
  Cursor c{text};
  char lastSignificant = '\n';  // the last character read outside strings, not blank
  while (!c.AtEnd()) {
    const char ch = c.Peek();
    const bool quote = (ch == '"' || ch == '\'') && OpensAString(lastSignificant);
    if (ch == '#') {
      SkipComment(c);
    } else if (quote && (c.StartsWith("\"\"\"") || c.StartsWith("'''"))) {
      if (std::optional<Problem> problem = SkipMultiLineString(c, ch)) {
        return problem;
      }
      lastSignificant = ch;
    } else if (quote) {
      SkipSingleLineString(c, ch);
      lastSignificant = ch;
    } else if (!IsAscii(ch)) {
      return c.Here(kOutside);
    } else {
      if (ch != ' ' && ch != '\t' && ch != '\r') {
        lastSignificant = ch;
      }
      c.Advance();
    }
  }
  return std::nullopt;
}

}  // namespace config
