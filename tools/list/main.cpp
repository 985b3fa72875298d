// SPDX-License-Identifier: GPL-2.0-or-later
// dorvane-list: looks a system up in the NodeLists, shows what changed between two lists and
// writes a list's entries as JSON. It reads lists only and never writes one.
#include <iostream>
#include <string>
#include <vector>

#include "config/load.h"
#include "list/commands.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/version.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // What the configuration's loading has to say goes to standard error, as dorvane -q has it.
  platform::SetConsoleQuiet(true);
  const listtool::CommandLine commandLine =
      listtool::ParseCommandLine(platform::ProgramArguments(argc, argv));
  int exitCode = listtool::kExitOk;
  switch (commandLine.action) {
    case listtool::CommandLine::Action::kLookup: {
      const listtool::LookupPlaces places{platform::ProgramDirectory(argc > 0 ? argv[0] : ""),
                                          platform::Environment(config::kConfigVariable)};
      exitCode = listtool::LookupCommand(commandLine, places, std::cout, std::cerr);
      break;
    }
    case listtool::CommandLine::Action::kChanges:
      exitCode = listtool::ChangesCommand(commandLine, std::cout, std::cerr);
      break;
    case listtool::CommandLine::Action::kJson:
      exitCode = listtool::JsonCommand(commandLine, std::cout, std::cerr);
      break;
    case listtool::CommandLine::Action::kHelp:
      std::cout << listtool::UsageText();
      break;
    case listtool::CommandLine::Action::kVersion:
      std::cout << "dorvane-list " << report::ProgramVersion() << "\n";
      break;
    case listtool::CommandLine::Action::kUsageError:
      if (!commandLine.error.empty()) {
        std::cerr << "dorvane-list: " << commandLine.error << "\n";
      }
      std::cerr << listtool::UsageText();
      exitCode = listtool::kExitUsage;
      break;
  }
  std::cout.flush();
  platform::FlushConsole();
  return exitCode;
}
