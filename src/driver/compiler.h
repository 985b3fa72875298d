// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The NodeList compiler, started once after the last section when a NodeList was updated or the
// pending record owes a compile (one that failed or never ran since a list was made).
#include <string>
#include <vector>

namespace state {
struct Run;
}

namespace driver {

struct CompilerLaunch {
  std::string program;
  std::vector<std::string> arguments;
  bool throughCommandProcessor = false;
};

// How CompilerCommand is started: directly when it names a .com/.exe file, else through the
// command processor (`comspec`, the value of COMSPEC, or /bin/sh when it is empty) with "-c" and
// the whole command.
CompilerLaunch ChooseCompilerLaunch(const std::string& command, const std::string& comspec);

// Runs the compiler when one is owed, and strikes the compile owed from the record once it has
// succeeded (or when no compiler is configured any more). One that exits with a failure stops the
// run; one that cannot start is a warning. Either way the compile stays owed.
void RunCompiler(state::Run& run);

}  // namespace driver
