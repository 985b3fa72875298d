// Dorvane: the NodeDiff processor. main only hands the command line to the driver.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  driver::Run run;
  return driver::RunProgram(run, arguments, argc > 0 ? argv[0] : "");
}
