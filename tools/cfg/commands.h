// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The commands of dorvane-cfg: build the binary record from TOML, dump a record as TOML, and
// print an example configuration. Each answers the process's exit code.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace cfgtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // the configuration holds a value that does not fit
inline constexpr int kExitFile = 2;     // a file could not be read or written
inline constexpr int kExitUsage = 64;

// A file name as the tool is given it (UTF-8) in the program's CP437, the form every name of
// the program has; nullopt after saying so on `err` (the tool cannot `what` it) when code page
// 437 cannot hold one of its characters. Messages show the name as given.
std::optional<std::string> ProgramFileName(const std::string& name, std::string_view what,
                                           std::ostream& err);

// Reads `tomlFile` and writes the record to `recordFile`. The record is written to a new name
// in the same directory and renamed when complete, so a refused or failed build leaves no
// output and keeps an existing file as it was. `recordFile` must be absent or a regular file
// (a link at it is not followed): anything else there is refused before the TOML is read.
// Refusals and warnings go to `err`.
int BuildCommand(const std::string& tomlFile, const std::string& recordFile, std::ostream& err);
// Prints the TOML text of the record in `recordFile`.
int DumpCommand(const std::string& recordFile, std::ostream& out, std::ostream& err);
// Prints a commented example configuration.
int ExampleCommand(std::ostream& out);

}  // namespace cfgtool
