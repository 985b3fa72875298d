// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace platform {

namespace {

struct KeyboardState {
  bool started = false;  // the terminal is in key-at-a-time mode
  termios saved{};       // its mode before
  const char* testKeys = nullptr;
  int stdinTerminal = -1;  // whether standard input is a terminal; -1 until asked
};

KeyboardState keyboard;

// Asked once per run (StartKeyboard asks afresh, RestoreKeyboard forgets): the progress line
// looks for a key at every refresh, and standard input does not change while the run goes on.
bool StdinIsTerminal() {
  if (keyboard.stdinTerminal < 0) {
    keyboard.stdinTerminal = isatty(STDIN_FILENO) == 1 ? 1 : 0;
  }
  return keyboard.stdinTerminal == 1;
}

// A run started in the background of a shell ("dorvane /C... &") shares the terminal but must
// not touch it: changing its mode or reading it would stop the process (SIGTTOU, SIGTTIN).
// A terminal that is not the controlling one has no foreground to keep (tcgetpgrp fails).
bool InForeground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Sets the terminal's mode with SIGTTOU held off, so that a run moved to the background while
// it works still gives the terminal its mode back instead of being stopped.
bool SetMode(const termios& mode) {
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  int result;
  do {
    result = tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  } while (result != 0 && errno == EINTR);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result == 0;
}

}  // namespace

void StartKeyboard() {
  keyboard.stdinTerminal = -1;
  if (keyboard.testKeys != nullptr || keyboard.started || !StdinIsTerminal() || !InForeground()) {
    return;
  }
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) {
    return;
  }
  keyboard.saved = mode;
  // One key at a time without echo; ISIG stays, so Ctrl-C still raises SIGINT.
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  keyboard.started = SetMode(mode);
}

void RestoreKeyboard() {
  keyboard.stdinTerminal = -1;
  if (!keyboard.started) {
    return;
  }
  keyboard.started = false;
  (void)SetMode(keyboard.saved);
}

bool KeyboardStarted() {
  return keyboard.started;
}

bool KeyWaiting() {
  if (keyboard.testKeys != nullptr) {
    return *keyboard.testKeys != '\0';
  }
  if (!StdinIsTerminal()) {
    return false;
  }
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = poll(&input, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // The foreground is asked only when there is input: usually none is waiting.
  return ready > 0 && (input.revents & POLLIN) != 0 && InForeground();
}

int ReadKey() {
  if (keyboard.testKeys != nullptr) {
    if (*keyboard.testKeys == '\0') {
      return 0;
    }
    return static_cast<unsigned char>(*keyboard.testKeys++);
  }
  if (!KeyWaiting()) {
    return 0;
  }
  // A function key arrives as a short escape sequence; it is taken whole as one key.
  std::array<unsigned char, 16> bytes{};
  ssize_t count;
  do {
    count = read(STDIN_FILENO, bytes.data(), bytes.size());
  } while (count < 0 && errno == EINTR);
  return count > 0 ? bytes[0] : 0;
}

void SetKeysForTest(const char* keys) {
  keyboard.testKeys = keys;
}

}  // namespace platform
