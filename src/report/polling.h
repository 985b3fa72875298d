// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The break and the keyboard as the run looks at them while it works: a refresh of the
// progress line and the wait for the mailers' answers.
#include "report/report.h"

namespace report {

// The stop after Ctrl-Break: discards waiting keys, logs and shows the break, exit code 1.
[[noreturn]] void UserInterrupt(Log& log);
// Runs UserInterrupt when a break is pending, otherwise reads and returns one key.
int PollKey(Log& log);
// True when a key is waiting or a break is pending: a Ctrl-C on Linux leaves no key behind,
// so a pending break counts as a waiting key where the program looks for one.
bool KeyOrBreakWaiting();

}  // namespace report
