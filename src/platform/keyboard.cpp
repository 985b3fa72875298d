#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {

namespace {

struct KeyboardState {
  bool started = false;  // the terminal is in key-at-a-time mode
  termios saved{};       // its mode before
  const char* testKeys = nullptr;
};

KeyboardState keyboard;

bool StdinIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

}  // namespace

void StartKeyboard() {
  if (keyboard.testKeys != nullptr || keyboard.started || !StdinIsTerminal()) {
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
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) {
    keyboard.started = true;
  }
}

void RestoreKeyboard() {
  if (!keyboard.started) {
    return;
  }
  keyboard.started = false;
  while (tcsetattr(STDIN_FILENO, TCSANOW, &keyboard.saved) != 0 && errno == EINTR) {
  }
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
  return ready > 0 && (input.revents & POLLIN) != 0;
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
