// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Each test captures the console and returns it to standard output at the end.
class ConsoleTest : public ::testing::Test {
 protected:
  void Capture(bool terminal) { SetConsoleForTest(&text_, terminal); }
  void TearDown() override {
    SetConsoleForTest(nullptr, false);
    SetConsoleErrorsForTest(nullptr);
  }
  std::string text_;
};

TEST_F(ConsoleTest, PlainOutputHasNoSequencesAndShowsCp437AsUtf8) {
  Capture(false);
  ClearScreen();
  SetTextColour(14);
  ConsoleLine("Dorvane 1.02ba/2 \xF9 NodeDiff Processor \xF9 ");
  SetTextColour(7);
  ConsoleWrite("Working");
  MoveToColumnOfRowAbove(19);
  MoveToColumn(5);
  EXPECT_EQ(CursorColumn(), 8);
  ConsoleEndLine();
  EXPECT_FALSE(ConsoleIsTerminal());
  EXPECT_EQ(text_, "Dorvane 1.02ba/2 \u2219 NodeDiff Processor \u2219 \nWorking\n");
}

TEST_F(ConsoleTest, TerminalOutputHasColoursClearAndCursorMoves) {
  Capture(true);
  ClearScreen();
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
  MoveToColumnOfRowAbove(19);
  EXPECT_EQ(CursorColumn(), 19);
  MoveToColumn(43);
  EXPECT_EQ(CursorColumn(), 43);
  EXPECT_TRUE(ConsoleIsTerminal());
  EXPECT_EQ(text_,
            "\x1b[2J\x1b[H"
            "\x1b[0;93mY\x1b[0;96mC\x1b[0;31mR\x1b[0;5;34mB\x1b[0m\n"
            "\x1b[A\x1b[19G\x1b[43G");
}

// A quiet console on a terminal writes nothing to standard output, not even colours or
// cursor moves, and its message lines to standard error; otherwise a message is a plain line.
TEST_F(ConsoleTest, QuietConsoleSendsOnlyMessagesToStandardError) {
  std::string errors;
  SetConsoleErrorsForTest(&errors);
  Capture(true);
  SetConsoleQuiet(true);
  ClearScreen();
  SetTextColour(14);
  ConsoleWrite("Files to process");
  MoveToColumnOfRowAbove(19);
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
  ConsoleWrite("abc");
  ClearScreen();  // plain output: the next text starts a line
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(text_.substr(text_.size() - 5), "\nabc\n");
}

TEST_F(ConsoleTest, ControlBytesFromATextNeverReachTheTerminal) {
  Capture(true);
  ConsoleWrite("A\x1b[2JB\x07");
  EXPECT_EQ(text_, "A\u2190[2JB\a");
  EXPECT_EQ(CursorColumn(), 7);
}

}  // namespace
}  // namespace platform
