#pragma once
// Loading the configuration at start-up: the /C option, the 7,399-byte record and the
// normalised directories.
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"
#include "report/report.h"

namespace config {

// Finds, reads and normalises the configuration named by `arguments` (by default
// "dorvane.cfg" in `programDirectory`) and answers it. Stops the run with exit code 2 when the
// file cannot be opened and 100 when it is short or corrupt; the log is not open yet, so
// `log` carries these stops to the console only.
ConfigRecord LoadConfiguration(report::Log& log, const std::vector<std::string>& arguments,
                               std::string_view programDirectory);

// Appends one separator to a non-empty path that does not end in one.
void AddBackslash(std::string& path);

}  // namespace config
