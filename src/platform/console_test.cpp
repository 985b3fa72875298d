// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace platform {
namespace {

// Each test captures the console, in a UTF-8 locale with colours unless it sets its own
// environment, and returns it to standard output and the environment it found at the end.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"NO_COLOR", "LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  void TearDown() override {
    SetConsoleForTest(nullptr, false);
    SetConsoleErrorsForTest(nullptr);
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Capture(bool terminal) { SetConsoleForTest(&text_, terminal); }
  std::string text_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(ConsoleTest, PlainOutputHasNoSequencesAndShowsCp437AsUtf8) {
  Capture(false);
  SetTextColour(14);
  ConsoleLine("Dorvane 1.02ba/2 \xF9 NodeDiff Processor \xF9 ");
  SetTextColour(7);
  ConsoleWrite("Working");
  RewriteRowAbove({{19, "no"}, {5, "row"}});
  EXPECT_EQ(CursorColumn(), 8);
  ConsoleEndLine();
  EXPECT_FALSE(ConsoleIsTerminal());
  EXPECT_EQ(text_, "Dorvane 1.02ba/2 \u2219 NodeDiff Processor \u2219 \nWorking\n");
}

TEST_F(ConsoleTest, TerminalOutputHasColoursAndCursorMoves) {
  Capture(true);
  SetTextColour(14);
  ConsoleWrite("Y");
  SetTextColour(14);  // unchanged: nothing written
  SetTextColour(11);
  ConsoleWrite("C");
  SetTextColour(4);
  ConsoleWrite("R");
  SetTextColour(1 + 16);
  ConsoleWrite("B");
  SetTextColour(7);
  ConsoleEndLine();
  RewriteRowAbove({{19, "12"}, {43, "3\xF9"}});
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_TRUE(ConsoleIsTerminal());
  EXPECT_EQ(text_,
            "\x1b[0;93mY\x1b[0;96mC\x1b[0;31mR\x1b[0;5;34mB\x1b[0m\n"
            "\x1b[A\x1b[19G12\x1b[43G3\u2219\n");
}

// A quiet console on a terminal writes nothing to standard output, not even colours or
// cursor moves, and its message lines to standard error; otherwise a message is a plain line.
TEST_F(ConsoleTest, QuietConsoleSendsOnlyMessagesToStandardError) {
  std::string errors;
  SetConsoleErrorsForTest(&errors);
  Capture(true);
  SetConsoleQuiet(true);
  SetTextColour(14);
  ConsoleWrite("Files to process");
  RewriteRowAbove({{19, "1"}});
  ConsoleEndLine();
  ConsoleMessage("! WARNING: Calculated and real CRC are differs \xF9");
  EXPECT_FALSE(ConsoleIsTerminal());
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(text_, "");
  EXPECT_EQ(errors, "! WARNING: Calculated and real CRC are differs \u2219\n");

  SetConsoleQuiet(false);
  ConsoleMessage("? FATAL ERROR: x");
  EXPECT_EQ(text_, "? FATAL ERROR: x\n");
  EXPECT_EQ(errors, "! WARNING: Calculated and real CRC are differs \u2219\n");
}

TEST_F(ConsoleTest, TracksTheColumnAndWrapsAt80) {
  Capture(false);
  EXPECT_EQ(CursorColumn(), 1);
  ConsoleWrite("12345");
  EXPECT_EQ(CursorColumn(), 6);
  ConsoleWrite("\xF9");  // one column although two bytes of UTF-8
  EXPECT_EQ(CursorColumn(), 7);
  ConsoleWrite("\b");
  EXPECT_EQ(CursorColumn(), 6);
  ConsoleWrite("\r");
  EXPECT_EQ(CursorColumn(), 1);
  ConsoleWrite(std::string(79, 'x'));
  EXPECT_EQ(CursorColumn(), 80);
  ConsoleWrite("x");
  EXPECT_EQ(CursorColumn(), 1);
  ConsoleWrite("abc\n");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(text_.substr(text_.size() - 4), "abc\n");
}

TEST_F(ConsoleTest, ControlBytesFromATextNeverReachTheTerminal) {
  Capture(true);
  ConsoleWrite("A\x1b[2JB\x07");
  EXPECT_EQ(text_, "A\u2190[2JB\a");
  EXPECT_EQ(CursorColumn(), 7);
}

// NO_COLOR with a value takes the colours away and leaves the cursor moves, which the progress
// line needs; an empty NO_COLOR is no request.
TEST_F(ConsoleTest, NoColorTakesOnlyTheColoursAway) {
  for (const char* value : {"1", "", "0"}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + value);
    setenv("NO_COLOR", value, 1);
    text_.clear();
    Capture(true);
    SetTextColour(14);
    ConsoleWrite("Y");
    SetTextColour(7);
    ConsoleEndLine();
    RewriteRowAbove({{19, "Z"}});
    EXPECT_EQ(text_,
              *value == '\0' ? "\x1b[0;93mY\x1b[0m\n\x1b[A\x1b[19GZ\n" : "Y\n\x1b[A\x1b[19GZ\n");
  }
}

// A locale whose character set is not UTF-8 gets ASCII pictures on standard output and
// standard error alike, counted one column each; a locale that is not installed is known by
// its name; the JSON writer stays UTF-8.
TEST_F(ConsoleTest, ANonUtf8LocaleGetsAsciiPictures) {
  const struct {
    const char* lcAll;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"C", "C.UTF-8", false},    // LC_ALL wins over LANG
      {"POSIX", "", false},       //
      {"", "C", false},           //
      {"", "", false},            // nothing set is the C locale
      {"", "C.UTF-8", true},      //
      {"xx_YY.utf8", "C", true},  // not installed: by its name
      {"xx_YY.ISO-8859-1", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + c.lcAll + " LANG=" + c.lang);
    unsetenv("LC_ALL");
    unsetenv("LANG");
    if (*c.lcAll != '\0') {
      setenv("LC_ALL", c.lcAll, 1);
    }
    if (*c.lang != '\0') {
      setenv("LANG", c.lang, 1);
    }
    std::string errors;
    text_.clear();
    Capture(false);
    SetConsoleErrorsForTest(&errors);
    ConsoleWrite("Current NodeList \xFA\xFA\xFA ");
    EXPECT_EQ(CursorColumn(), 22);
    ConsoleEndLine();
    ConsoleWriteUtf8("\"\x84\"\n");
    SetConsoleQuiet(true);
    ConsoleMessage("! WARNING: \xC4\xC4 \xF9");
    SetConsoleQuiet(false);
    EXPECT_EQ(text_, c.utf8 ? "Current NodeList \u00B7\u00B7\u00B7 \n\"\u00E4\"\n"
                            : "Current NodeList ... \n\"\u00E4\"\n");
    EXPECT_EQ(errors, c.utf8 ? "! WARNING: \u2500\u2500 \u2219\n" : "! WARNING: -- .\n");
  }
}

}  // namespace
}  // namespace platform
