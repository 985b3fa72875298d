// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The console: standard output. Text is CP437 bytes, shown as UTF-8, or as ASCII pictures
// when the locale's character set is not UTF-8. Colours and cursor moves are ANSI sequences
// written only when standard output is a terminal (and TERM is not "dumb"), colours only
// without NO_COLOR; the screen is never cleared. The cursor column is tracked in every case
// (80 columns). A quiet console (a run from cron) writes nothing to standard output and its
// warning and error lines to standard error.
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kConsoleWidth = 80;

void ConsoleWrite(std::string_view cp437);
// Writes the text as UTF-8 whatever the locale: for text that programs read (JSON).
void ConsoleWriteUtf8(std::string_view cp437);
void ConsoleEndLine();
// Writes the text and ends the line.
void ConsoleLine(std::string_view cp437);
// A line of a warning or an error: on a quiet console it goes to standard error, otherwise it
// is a ConsoleLine.
void ConsoleMessage(std::string_view cp437);
// Quiet: standard output gets nothing, standard error the ConsoleMessage lines.
void SetConsoleQuiet(bool quiet);
bool ConsoleIsQuiet();
void SetTextColour(int colour);
// Current cursor column, counted from 1.
int CursorColumn();
// True when cursor moves and colours reach a terminal.
bool ConsoleIsTerminal();
// A text to be shown from `column` (counted from 1).
struct ColumnText {
  int column = 1;
  std::string_view text;
};
// Rewrites parts of the row above the cursor in place and ends the line below it, in one write
// to the terminal; terminal only. The progress line refreshes so at every few lines stored.
void RewriteRowAbove(std::initializer_list<ColumnText> parts);
void FlushConsole();

// Tests capture the console text in `capture`, as a terminal or not; nullptr returns to
// standard output. NO_COLOR and the locale are read again.
void SetConsoleForTest(std::string* capture, bool terminal);
// Tests capture what goes to standard error likewise; nullptr returns to standard error.
void SetConsoleErrorsForTest(std::string* capture);
// How many times pending console text has been written out (to the capture or the console).
int ConsoleWritesForTest();

}  // namespace platform
