// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {

volatile std::sig_atomic_t breakFlag = 0;

void OnBreak(int) {
  breakFlag = 1;
}

}  // namespace

// The handler stays installed after a signal (no SA_RESETHAND). Interrupted system calls do not
// restart by themselves (no SA_RESTART): an open or a read that would wait for ever (a FIFO, a
// hung device) ends with EINTR, and the platform's own retry of an interrupted call stops once
// the break flag is set, so a stop request always ends the wait.
void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool BreakFlag() {
  return breakFlag != 0;
}

void SetBreakFlagForTest(bool value) {
  breakFlag = value ? 1 : 0;
}

}  // namespace platform
