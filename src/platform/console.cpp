// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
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
  bool terminalKnown = false;  // terminal, colours and utf8 are settled
  bool terminal = false;
  bool colours = false;  // on a terminal, unless NO_COLOR asks for none
  bool utf8 = true;      // the locale's character set is UTF-8; otherwise ASCII pictures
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

// NO_COLOR with any value but the empty one asks for no colours (https://no-color.org).
bool ColoursRefused() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour != nullptr && *noColour != '\0';
}

// The name of the locale the environment chooses for characters, as setlocale reads it.
std::string_view LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return "C";
}

bool NameSaysUtf8(std::string_view name) {
  std::string lower;
  for (const char c : name) {
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The program keeps the "C" locale, since its texts are bytes of code page 437; the user's
// locale is taken only to learn its character set, and put back at once. A locale that is not
// installed still names the character set of the terminal that chose it.
bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    return NameSaysUtf8(LocaleName());
  }
  const bool utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
  std::setlocale(LC_CTYPE, kept.c_str());
  return utf8;
}

// Settles once what the console is: a terminal or not, with colours or not, UTF-8 or ASCII.
ConsoleState& Settled() {
  ConsoleState& state = State();
  if (!state.terminalKnown) {
    state.terminal = state.capture != nullptr ? state.captureTerminal : TerminalWanted();
    state.colours = state.terminal && !ColoursRefused();
    state.utf8 = LocaleIsUtf8();
    state.terminalKnown = true;
  }
  return state;
}

void Emit(std::string_view utf8) {
  State().pending += utf8;
}

// The picture of one byte in the console's character set.
void EmitPicture(unsigned char byte, bool utf8) {
  if (utf8) {
    Emit(Cp437ToUtf8Picture(byte));
  } else {
    State().pending += Cp437AsciiPicture(byte);
  }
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

// The text with its line ends and pictures, not yet written out; `utf8` false gives the
// ASCII pictures.
void EmitText(std::string_view cp437, bool utf8) {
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
        EmitPicture(static_cast<unsigned char>(byte), utf8);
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
  EmitText(cp437, Settled().utf8);
  FlushIfTerminal();
}

void ConsoleWriteUtf8(std::string_view cp437) {
  EmitText(cp437, true);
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
  const bool utf8 = Settled().utf8;
  std::string line;
  for (const char byte : cp437) {
    const auto picture = static_cast<unsigned char>(byte);
    line += utf8 ? Cp437ToUtf8Picture(picture) : std::string(1, Cp437AsciiPicture(picture));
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
  if (ConsoleIsTerminal() && Settled().colours) {
    Emit(AnsiColour(colour));
    Flush();
  }
}

int CursorColumn() {
  return State().column;
}

bool ConsoleIsTerminal() {
  ConsoleState& state = State();
  if (state.quiet) {
    return false;  // nothing is shown, so nothing is rewritten in place
  }
  return Settled().terminal;
}

void RewriteRowAbove(std::initializer_list<ColumnText> parts) {
  if (!ConsoleIsTerminal()) {
    return;
  }
  Emit("\x1b[A");
  for (const ColumnText& part : parts) {
    EmitMoveToColumn(part.column);
    EmitText(part.text, Settled().utf8);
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
  state.terminalKnown = false;  // NO_COLOR and the locale are read again
  state.column = 1;
  state.colour = kDefaultColour;
  state.quiet = false;
}

void SetConsoleErrorsForTest(std::string* capture) {
  State().errorCapture = capture;
}

}  // namespace platform
