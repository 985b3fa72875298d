// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The NodeList compiler, started once after the last section when a NodeList was updated.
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

void RunCompiler(state::Run& run);

}  // namespace driver
