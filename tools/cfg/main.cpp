// dorvane-cfg: writes the binary configuration record of dorvane from a TOML file, shows a
// record as TOML, and prints an example configuration or the version.
#include <iostream>
#include <string>
#include <vector>

#include "cfg/commands.h"
#include "report/version.h"

namespace {

constexpr const char* kUsage =
    "usage: dorvane-cfg build CONFIG.toml dorvane.cfg   write the record from a TOML file\n"
    "       dorvane-cfg dump dorvane.cfg                print a record as TOML\n"
    "       dorvane-cfg example                         print an example configuration\n"
    "       dorvane-cfg --version                       print the version\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 3 && arguments[0] == "build") {
    return cfgtool::BuildCommand(arguments[1], arguments[2], std::cerr);
  }
  if (arguments.size() == 2 && arguments[0] == "dump") {
    return cfgtool::DumpCommand(arguments[1], std::cout, std::cerr);
  }
  if (arguments.size() == 1 && arguments[0] == "example") {
    return cfgtool::ExampleCommand(std::cout);
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::cout << "dorvane-cfg " << report::ProgramVersion() << "\n";
    return cfgtool::kExitOk;
  }
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << kUsage;
    return cfgtool::kExitOk;
  }
  std::cerr << kUsage;
  return cfgtool::kExitUsage;
}
