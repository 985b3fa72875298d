// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"
#include "platform/signals.h"

namespace platform {

namespace {

// The colour the console starts with (light grey on black); on a terminal it is shown as the
// terminal's own default colours.
constexpr int kDefaultColour = 7;

struct ConsoleState {
  std::string* capture = nullptr;       // a test's transcript, or nullptr for standard output
  std::string* errorCapture = nullptr;  // a test's standard error, or nullptr
  bool quiet = false;
  bool captureTerminal = false;
  bool terminalKnown = false;
  bool terminal = false;
  int column = 1;
  int colour = kDefaultColour;
  std::string pending;  // UTF-8 not yet written
  int writes = 0;       // writes of pending text, counted for the tests
};

// Never destroyed, so the flush at the program's end still finds it.
ConsoleState& State() {
  static ConsoleState* state = new ConsoleState;
  return *state;
}

void WriteOut(std::string_view bytes, int fd = STDOUT_FILENO) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR && !BreakFlag()) {
      continue;
    }
    if (count <= 0) {
      return;  // a console that takes nothing (closed, full) is not worth stopping for
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void Flush() {
  ConsoleState& state = State();
  if (state.pending.empty()) {
    return;
  }
  ++state.writes;
  if (state.capture != nullptr) {
    *state.capture += state.pending;
  } else {
    WriteOut(state.pending);
  }
  state.pending.clear();
}

// Whatever is still buffered when the program returns from main reaches the console.
struct FlushAtEnd {
  ~FlushAtEnd() { Flush(); }
} flushAtEnd;

bool TerminalWanted() {
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' &&
         std::string_view(term) != "dumb";
}

void Emit(std::string_view utf8) {
  State().pending += utf8;
}

// A text update shows at once on a terminal (the progress line is rewritten in place);
// redirected output goes out a line at a time.
void FlushIfTerminal() {
  if (ConsoleIsTerminal()) {
    Flush();
  }
}

void AdvanceColumn() {
  ConsoleState& state = State();
  // At the 80th column the cursor wraps to the start of the next row.
  state.column = state.column >= kConsoleWidth ? 1 : state.column + 1;
}

int ClampColumn(int column) {
  return column < 1 ? 1 : (column > kConsoleWidth ? kConsoleWidth : column);
}

// The ANSI colour number of each of the eight DOS base colours (black, blue, green, cyan,
// red, magenta, brown, light grey).
constexpr std::array<int, 8> kAnsiOfDosColour = {0, 4, 2, 6, 1, 5, 3, 7};

std::string AnsiColour(int colour) {
  const bool blink = colour > 15;
  const int foreground = colour & 15;
  if (foreground == kDefaultColour && !blink) {
    return "\x1b[0m";
  }
  std::string sequence = "\x1b[0;";
  if (blink) {
    sequence += "5;";
  }
  const int base = (foreground & 8) != 0 ? 90 : 30;
  sequence += std::to_string(base + kAnsiOfDosColour[foreground & 7]);
  sequence += 'm';
  return sequence;
}

// The text with its line ends and pictures, not yet written out.
void EmitText(std::string_view cp437) {
  ConsoleState& state = State();
  if (state.quiet) {
    return;
  }
  for (const char byte : cp437) {
    switch (byte) {
      case '\r':
        Emit("\r");
        state.column = 1;
        break;
      case '\n':
        Emit("\n");
        state.column = 1;
        Flush();
        break;
      case '\b':
        Emit("\b");
        if (state.column > 1) {
          --state.column;
        }
        break;
      case '\a':
        if (ConsoleIsTerminal()) {
          Emit("\a");
        }
        break;
      default:
        // Every other byte, control bytes included, shows as its picture, so no text from a
        // file can send the terminal a control sequence.
        Emit(Cp437ToUtf8Picture(static_cast<unsigned char>(byte)));
        AdvanceColumn();
        break;
    }
  }
}

void EmitMoveToColumn(int column) {
  column = ClampColumn(column);
  Emit("\x1b[" + std::to_string(column) + "G");
  State().column = column;
}

}  // namespace

void ConsoleWrite(std::string_view cp437) {
  EmitText(cp437);
  FlushIfTerminal();
}

void ConsoleEndLine() {
  if (State().quiet) {
    return;
  }
  Emit("\n");
  State().column = 1;
  Flush();
}

void ConsoleLine(std::string_view cp437) {
  ConsoleWrite(cp437);
  ConsoleEndLine();
}

void ConsoleMessage(std::string_view cp437) {
  ConsoleState& state = State();
  if (!state.quiet) {
    ConsoleLine(cp437);
    return;
  }
  std::string line;
  for (const char byte : cp437) {
    line += Cp437ToUtf8Picture(static_cast<unsigned char>(byte));
  }
  line += '\n';
  if (state.errorCapture != nullptr) {
    *state.errorCapture += line;
  } else {
    WriteOut(line, STDERR_FILENO);
  }
}

void SetConsoleQuiet(bool quiet) {
  Flush();
  State().quiet = quiet;
}

bool ConsoleIsQuiet() {
  return State().quiet;
}

void SetTextColour(int colour) {
  ConsoleState& state = State();
  if (colour == state.colour) {
    return;
  }
  state.colour = colour;
  if (ConsoleIsTerminal()) {
    Emit(AnsiColour(colour));
    Flush();
  }
}

void ClearScreen() {
  ConsoleState& state = State();
  if (state.quiet) {
    return;
  }
  if (ConsoleIsTerminal()) {
    Emit("\x1b[2J\x1b[H");
  } else if (state.column != 1) {
    Emit("\n");  // plain output has no screen to clear; the text at least starts a line
  }
  state.column = 1;
  Flush();
}

int CursorColumn() {
  return State().column;
}

bool ConsoleIsTerminal() {
  ConsoleState& state = State();
  if (state.quiet) {
    return false;  // nothing is shown, so nothing is rewritten in place
  }
  if (state.capture != nullptr) {
    return state.captureTerminal;
  }
  if (!state.terminalKnown) {
    state.terminal = TerminalWanted();
    state.terminalKnown = true;
  }
  return state.terminal;
}

void MoveToColumnOfRowAbove(int column) {
  if (!ConsoleIsTerminal()) {
    return;
  }
  Emit("\x1b[A");
  MoveToColumn(column);
}

void MoveToColumn(int column) {
  if (!ConsoleIsTerminal()) {
    return;
  }
  EmitMoveToColumn(column);
  Flush();
}

void RewriteRowAbove(std::initializer_list<ColumnText> parts) {
  if (!ConsoleIsTerminal()) {
    return;
  }
  Emit("\x1b[A");
  for (const ColumnText& part : parts) {
    EmitMoveToColumn(part.column);
    EmitText(part.text);
  }
  ConsoleEndLine();
}

void FlushConsole() {
  Flush();
}

int ConsoleWritesForTest() {
  return State().writes;
}

void SetConsoleForTest(std::string* capture, bool terminal) {
  Flush();
  ConsoleState& state = State();
  state.capture = capture;
  state.captureTerminal = terminal;
  state.column = 1;
  state.colour = kDefaultColour;
  state.quiet = false;
}

void SetConsoleErrorsForTest(std::string* capture) {
  State().errorCapture = capture;
}

}  // namespace platform
