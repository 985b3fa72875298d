#include "config/tomlguard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/toml.h"

namespace config {
namespace {

// Each text goes through RecordFromToml as well: under the sanitizers the parser's undefined
// branch stops the test if the check lets a character through that it should refuse.
TEST(TomlGuard, RefusesNonAsciiWhereTheParserAsksForWhiteSpace) {
  struct Case {
    std::string toml;
    unsigned line;
    unsigned column;
    std::string reason;  // a part of the reason
  };
  const std::vector<Case> cases = {
      {"J\xC3\xB6rg = 1", 1, 2, "outside a quoted string or comment"},
      {"SysopName = \"x\"\nLogFile = 1J\xC3\xB6rg", 2, 13, "outside a quoted string"},
      {"a = [ \"x\", \xC3\x96 ]", 1, 12, "outside a quoted string"},
      {"a = { \xD0\x96 = 1 }", 1, 7, "outside a quoted string"},
      {"[\xC3\x96]", 1, 2, "outside a quoted string"},
      {"a = \"x\"\xC3\x96", 1, 8, "outside a quoted string"},
      {"a = \"\"\"x \\\n   \xC3\x96\"\"\"", 2, 4, "follows a backslash in a multi-line string"},
      {"a = \"\"\"x \\   \xC3\x96\"\"\"", 1, 14, "follows a backslash"},
      {"a = \"\"\"x \\\xC3\x96\"\"\"", 1, 11, "follows a backslash"},
      {"a = \"\"\"\"\"\"\xC3\x96", 1, 11, "outside a quoted string"},
      {"a = '''x'''''\xC3\x96", 1, 14, "outside a quoted string"},
      {"a = \"\xC3\x96\n\xC3\x96", 2, 1, "outside a quoted string"},
      // A quote inside a damaged value opens no string: the parser reads on through it.
      {"OwnerAddress = 2:2\"\xEF\xBA\xBF"
       "1\"",
       1, 20, "outside a quoted string"},
      {"a = \"x\" \"\xC3\x96\"", 1, 10, "outside a quoted string"},
  };
  for (const Case& c : cases) {
    const std::optional<Problem> found = FindCharacterTheParserCannotRead(c.toml);
    ASSERT_TRUE(found.has_value()) << c.toml;
    EXPECT_EQ(found->line, c.line) << c.toml;
    EXPECT_EQ(found->column, c.column) << c.toml;
    EXPECT_NE(found->reason.find(c.reason), std::string::npos) << c.toml << "\n" << found->reason;
    const TomlResult result = RecordFromToml(c.toml, "t.toml");
    ASSERT_EQ(result.errors.size(), 1u) << c.toml;
    EXPECT_EQ(result.errors[0].line, c.line) << c.toml;
  }
}

TEST(TomlGuard, LetsNonAsciiThroughInStringsAndComments) {
  // Each a configuration naming its sysop "J\xC3\xB6rg".
  const std::vector<std::string> configurations = {
      "SysopName = \"J\xC3\xB6rg\"",
      "SysopName = 'J\xC3\xB6rg'",
      "SysopName = \"\"\"J\xC3\xB6rg\"\"\"",
      "SysopName = '''J\xC3\xB6rg'''",
      "SysopName = \"\"\"\\\n  J\xC3\xB6rg\"\"\"",
      "SysopName = \"a\\\"J\xC3\xB6rg\"",
      "SysopName = '''a''J\xC3\xB6rg'''",
      "# J\xC3\xB6rg's \"configuration\nSysopName = \"J\xC3\xB6rg\"  # \xD0\x96",
  };
  for (const std::string& text : configurations) {
    EXPECT_FALSE(FindCharacterTheParserCannotRead(text).has_value()) << text;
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
    EXPECT_FALSE(FindCharacterTheParserCannotRead(text).has_value()) << text;
    const TomlResult result = RecordFromToml(text, "t.toml");
    ASSERT_FALSE(result.errors.empty()) << text;
    EXPECT_NE(result.errors[0].reason.find("unknown key"), std::string::npos)
        << text << "\n"
        << result.errors[0].reason;
  }
}

}  // namespace
}  // namespace config
