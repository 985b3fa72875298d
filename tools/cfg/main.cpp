// SPDX-License-Identifier: GPL-2.0-or-later
// dorvane-cfg: writes the binary configuration record of dorvane from a TOML file, shows a
// record as TOML, checks a configuration, and prints an example configuration or the version.
#include <iostream>
#include <string>
#include <vector>

#include "cfg/check.h"
#include "cfg/commands.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/version.h"

namespace {

// Picks one command from the words on the command line and hands it the standard streams. A
// command is taken only when both its word and the number of words fit; whatever matches none
// falls through to the usage text. The process exits with the code that the chosen command
// returns.
constexpr const char* kUsage =
    "usage: dorvane-cfg build CONFIG.toml dorvane.cfg   write the record from a TOML file\n"
    "       dorvane-cfg dump dorvane.cfg                print a record as TOML\n"
    "       dorvane-cfg check CONFIG                    check a configuration (TOML or record)\n"
    "                                                   as a run with this PATH would use it\n"
    "       dorvane-cfg example                         print an example configuration\n"
    "       dorvane-cfg --version                       print the version\n"
    "       dorvane-cfg -h | --help                     print this text\n"
    "See dorvane-cfg(1) and dorvane.cfg(5).\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The size is tested first, so arguments[0] is not touched when no word was given. The 3 counts
  // the command word and its two file names.
  if (arguments.size() == 3 && arguments[0] == "build") {
    return cfgtool::BuildCommand(arguments[1], arguments[2], std::cerr);
  }
  if (arguments.size() == 2 && arguments[0] == "dump") {
    // The TOML goes to standard output and messages to standard error, so a redirected dump holds
    // nothing but the configuration.
    return cfgtool::DumpCommand(arguments[1], std::cout, std::cerr);
  }
  if (arguments.size() == 2 && arguments[0] == "check") {
    // The surroundings of the process are read here and passed in, so the check gets them as plain
    // values.
    const cfgtool::CheckContext context{platform::EnvironmentIfSet("PATH"),
                                        platform::Environment("COMSPEC"),
                                        platform::ProgramDirectory(argc > 0 ? argv[0] : "")};
    return cfgtool::CheckCommand(arguments[1], context, std::cout, std::cerr);
  }
  if (arguments.size() == 1 && arguments[0] == "example") {
    return cfgtool::ExampleCommand(std::cout);
  }
  if (arguments.size() == 1 && (arguments[0] == "--version" || arguments[0] == "-V")) {
    std::cout << "dorvane-cfg " << report::ProgramVersion() << "\n";
    return cfgtool::kExitOk;
  }
  // Help that was asked for is a result: standard output and exit code 0. The same text after a
  // wrong call goes to standard error with code 64.
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kUsage;
    return cfgtool::kExitOk;
  }
  std::cerr << kUsage;
  return cfgtool::kExitUsage;
}
