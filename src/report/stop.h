// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Stopping the run with an exit code. The stop unwinds to the driver's RunProgram, which runs
// the exit procedure once and answers the code to main; nothing deep inside calls std::exit.

namespace report {

// Not derived from std::exception, so that no generic handler swallows it.
struct Stop {
  int exitCode;
};

[[noreturn]] void StopRun(int exitCode);

}  // namespace report
