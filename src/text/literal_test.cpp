// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/literal.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(StringLiteral, EscapesQuotesBackslashesAndControlCharactersOnly) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // The control characters are built with an explicit length of 5, since a plain C string would
  // end at the leading NUL. `~` (0x7E) and the space (0x20) are the nearest neighbours of the
  // escaped ranges and must stay as they are.
  const Case cases[] = {
      {.text = "", .literal = R"("")"},
      {.text = R"(C:\FIDO\IN\)", .literal = R"("C:\\FIDO\\IN\\")"},
      {.text = R"(say "hi")", .literal = R"("say \"hi\"")"},
      {.text = std::string("\0\t\r\n\x1F", 5), .literal = R"("\u0000\u0009\u000D\u000A\u001F")"},
      {.text = "\x7F~ ", .literal = R"("\u007F~ ")"},
      // CP437 and UTF-8 bytes pass unchanged.
      {.text = "\x81\xFA\xC3\xBC", .literal = "\"\x81\xFA\xC3\xBC\""},
  };
  for (const Case& c : cases) {
    // A mismatch doesn't stop the loop; the literal printed tells which row failed.
    EXPECT_EQ(StringLiteral(c.text), c.literal) << c.literal;
  }
}

}  // namespace
}  // namespace text
