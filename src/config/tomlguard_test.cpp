// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/tomlguard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/toml.h"

namespace config {
namespace {

// Each text holds a character above ASCII where the parser would ask whether it is white
// space; under the sanitizers the parser's undefined branch stops the test if one reaches it.
TEST(TomlGuard, RefusesCharactersAboveAsciiOutsideStringsAndComments) {
  struct Case {
    std::string toml;
    unsigned line;
    unsigned column;
    std::string reason;  // a part of the reason
  };
  const std::vector<Case> cases = {
      {"J\xC3\xB6rg = 1", 1, 2, "saw '?' ('?' stands for U+00F6)"},
      {"\xC3\x96rect = 1", 1, 1, "('?' stands for U+00D6)"},
      {"SysopName = \"x\"\nLogFile = 1J\xC3\xB6rg", 2, 12, "expected digit, saw 'J'"},
      {"a = [ \"x\", \xC3\x96 ]", 1, 12, "stands for U+00D6"},
      {"a = { \xD0\x96 = 1 }", 1, 7, "stands for U+0416"},
      {"[\xC3\x96]", 1, 2, "stands for U+00D6"},
      {"a = \"x\"\xC3\x96", 1, 8, "stands for U+00D6"},
      {"a = \"x\" \"\xC3\x96\"", 1, 9, "saw '\"'"},
      {"OwnerAddress = 2:2\"\xEF\xBA\xBF"
       "1\"",
       1, 17, "expected 2-digit hour"},
      {"O=0\x01"
       "fF=\"(\xEF\xBB\xBD\"",
       1, 4, "syntax error"},
      {"a = \"\"\"x \\\xC3\x96\"\"\"", 1, 11, "stands for U+00D6"},
      {"a = \"\"\"x \\   \xC3\x96\"\"\"", 1, 14, "stands for U+00D6"},
      // Not UTF-8: a stray continuation byte, a cut sequence, overlong, a surrogate, past U+10FFFF.
      {"a = \"\x85\"\"\"", 1, 6, "not UTF-8 here (byte 0x85)"},
      {"a = 1\n# \xC3", 2, 3, "(byte 0xC3)"},
      {"a = '\xC3\xA9\xE0\x80\x80'", 1, 7, "(byte 0xE0)"},
      {"a = '\xED\xA0\x80'", 1, 6, "(byte 0xED)"},
      {"a = '\xF4\x90\x80\x80'", 1, 6, "(byte 0xF4)"},
      // Valid TOML, but the one place inside a string where the parser asks.
      {"a = \"\"\"x \\\n   \xC3\x96\"\"\"", 2, 4, "begin the continued line with an ASCII"},
      {"a = \"\"\"\\\r\n\n\t\xD0\x96\"\"\"", 3, 2, "begin the continued line with an ASCII"},
  };
  for (const Case& c : cases) {
    const TomlResult result = RecordFromToml(c.toml, "t.toml");
    ASSERT_EQ(result.errors.size(), 1u) << c.toml;
    const Problem& error = result.errors[0];
    EXPECT_EQ(error.line, c.line) << c.toml << "\n" << error.reason;
    EXPECT_EQ(error.column, c.column) << c.toml << "\n" << error.reason;
    EXPECT_NE(error.reason.find("syntax error: "), std::string::npos) << c.toml;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.toml << "\n" << error.reason;
  }
}

TEST(TomlGuard, LetsCharactersAboveAsciiThroughInStringsAndComments) {
  // Each a configuration naming its sysop "J\xC3\xB6rg".
  const std::vector<std::string> configurations = {
      "SysopName = \"J\xC3\xB6rg\"",
      "SysopName = 'J\xC3\xB6rg'",
      "SysopName = \"\"\"J\xC3\xB6rg\"\"\"",
      "SysopName = '''J\xC3\xB6rg'''",
      "SysopName = \"\"\"\\\n  J\xC3\xB6rg\"\"\"",
      "SysopName = \"a\\\"J\xC3\xB6rg\"",
      "SysopName = '''a''J\xC3\xB6rg'''",
      "SysopName = '''\\\n\xC3\x96 J\xC3\xB6rg'''",
      "# J\xC3\xB6rg's \"configuration\nSysopName = \"J\xC3\xB6rg\"  # \xD0\x96",
  };
  for (const std::string& text : configurations) {
    const TomlResult result = RecordFromToml(text, "t.toml");
    ASSERT_TRUE(result.errors.empty()) << text << "\n" << result.errors[0].reason;
    // The name arrives whole, in code page 437 (0x94 is the o with diaeresis).
    EXPECT_TRUE(result.record.SysopName.ends_with("J\x94rg")) << text;
  }
  // Strings in arrays, inline tables and quoted keys: the parser reads them through to the
  // keys, which the configuration does not know.
  const std::vector<std::string> others = {
      "a = [\n  \"J\xC3\xB6rg\", # \xC3\x96\n  'J\xC3\xB6rg' ]\nb = { c = \"\xC3\x96\", "
      "d.\"\xC3\x96\" = 1 }",
      "\"J\xC3\xB6rg\" = 1\n[\"\xC3\x96\".'\xC3\x96']",
  };
  for (const std::string& text : others) {
    const TomlResult result = RecordFromToml(text, "t.toml");
    ASSERT_FALSE(result.errors.empty()) << text;
    EXPECT_NE(result.errors[0].reason.find("unknown key"), std::string::npos)
        << text << "\n"
        << result.errors[0].reason;
  }
}

TEST(TomlGuard, ShadowKeepsEveryCharacterInItsColumn) {
  EXPECT_EQ(AsciiShadow("a = \"J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x98\x80\"\n\xD0\x96"),
            "a = \"J?rg ? ?\"\n?");
  EXPECT_EQ(CharacterAboveAsciiAt("ab\n\xC3\xA9\xF0\x9F\x98\x80x", 2, 2), U'\U0001F600');
  EXPECT_EQ(CharacterAboveAsciiAt("ab\n\xC3\xA9\xF0\x9F\x98\x80x", 2, 1), U'\u00E9');
  EXPECT_EQ(CharacterAboveAsciiAt("ab\n\xC3\xA9\xF0\x9F\x98\x80x", 2, 3), std::nullopt);
  EXPECT_EQ(CharacterAboveAsciiAt("ab", 3, 1), std::nullopt);
}

// Brackets, braces and dots count only where they build keys and values: in strings and
// comments, in numbers and dates they are text. A configuration's own nesting passes.
TEST(TomlGuard, CountsNestingOutsideStringsAndComments) {
  std::string brackets;
  std::string dots;
  for (int i = 0; i < 1000; ++i) {
    brackets += "[{";
    dots += "a.";
  }
  const std::vector<std::string> texts = {
      "SysopName = \"" + brackets + dots + "\"",
      "SysopName = '" + brackets + "'",
      "SysopName = \"\"\"\n" + brackets + "\\\n" + dots + "\\\"\"\"\"",
      "SysopName = '''" + brackets + "\n" + dots + "'''",
      "# " + brackets + dots + "\nSysopName = \"x\"",
      "\"" + dots.substr(0, 200) + "\" = 1\n'" + brackets.substr(0, 200) + "' = 2",
      "a = [" + std::string(1000, ',') + "]\nb = 1.5e3\nc = 1979-05-27T07:32:00.999",
      "[[Forward]]\nName = \"N\"\n[[Forward]]\nName = \"M\"\n[x.y]\nz = [[1], [2]]",
      "a = [\n  [1, 2], # ]]]\n  [3],\n]\nb.c = { d = [ { e = 1 } ] }",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(FindNestingBeyondLimits(text), std::nullopt) << text.substr(0, 80);
  }
}

// The refusal names where the key or the bracket begins.
TEST(TomlGuard, PlacesTheNestingRefusalAtTheKeyOrBracket) {
  struct Case {
    std::string toml;
    unsigned line;
    unsigned column;
  };
  const std::vector<Case> cases = {
      {"SysopName = \"x\"\n  a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q = 1", 2, 3},
      {"[[Forward]]\nName = { a = { b = { c = { d = { e.f.g.h.i.j.k.l.m.n.o = 1 } } } } }", 2, 34},
      {"x = [[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]", 1, 20},
      {"\n\n[ a . b . c . d . e . f . g . h . i . j . k . l . m . n . o . p . q ]", 3, 3},
  };
  for (const Case& c : cases) {
    const std::optional<Problem> problem = FindNestingBeyondLimits(c.toml);
    ASSERT_TRUE(problem.has_value()) << c.toml;
    EXPECT_EQ(problem->line, c.line) << c.toml;
    EXPECT_EQ(problem->column, c.column) << c.toml;
    EXPECT_NE(problem->reason.find("nested 17 levels deep"), std::string::npos) << problem->reason;
  }
}

}  // namespace
}  // namespace config
