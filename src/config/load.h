#pragma once
// Loading the configuration at start-up: the /C option, the 7,399-byte record, the
// normalised directories and the opening of the log.
#include <string>
#include <vector>

namespace driver {
struct Run;
}

namespace config {

// Finds, reads and normalises the configuration of `run`, then opens the log. Stops the run
// with exit code 2 when the file cannot be opened and 100 when it is short or corrupt.
void LoadConfiguration(driver::Run& run, const std::vector<std::string>& arguments);

// Appends one separator to a non-empty path that does not end in one.
void AddBackslash(std::string& path);

}  // namespace config
