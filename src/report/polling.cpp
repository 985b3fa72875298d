// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/polling.h"

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "report/exitcodes.h"
#include "report/stop.h"

namespace report {

// Turns a pending break into the end of the run: PollKey tests the flag before it reads, and
// UserInterrupt does not return, so PollKey hands back a key only when it saw no break.
void UserInterrupt(Log& log) {
  // Has to come before StopRun, after which nothing here runs.
  while (platform::KeyWaiting()) {
    (void)platform::ReadKey();
  }
  const std::string_view text = "Break signaled !  Operations incomplete.";
  LogLine(log, kMarkFatal, text);
  platform::ConsoleMessage("User interrupt: " + std::string(text));
  StopRun(kExitFailure);
}

int PollKey(Log& log) {
  if (platform::BreakFlag()) {
    UserInterrupt(log);
  }
  return platform::ReadKey();
}

bool KeyOrBreakWaiting() {
  return platform::BreakFlag() || platform::KeyWaiting();
}

}  // namespace report
