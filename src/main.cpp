// SPDX-License-Identifier: GPL-2.0-or-later
// Dorvane: the NodeDiff processor. main only hands the command line to the driver.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/process.h"
#include "state/run.h"

int main(int argc, char** argv) {
  // A program may be started with no arguments at all, not even its name.
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  state::Run run;
  return driver::RunProgram(run, arguments, argc > 0 ? argv[0] : "");
}
