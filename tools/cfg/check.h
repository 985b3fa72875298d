// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// dorvane-cfg check: a configuration looked at as a run would use it, before a run finds its
// faults one at a time: directories that are missing or not writable, unpackers and the
// compiler that are not found along PATH, signatures that are not hexadecimal, addresses that
// do not parse, a forwarding template that cannot be read, sections without names.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/record.h"

namespace cfgtool {

// What a run would find around it: its PATH, its COMSPEC, and the directory of the program
// (the default place of the log).
struct CheckContext {
  std::optional<std::string> path;  // nothing when PATH is unset
  std::string comspec;
  std::string programDirectory;
};

// The problems of a loaded (normalised) record, each "KEY: what is wrong". `fromToml` leaves
// out the signature check, which the TOML reader already makes with the line of the value.
std::vector<std::string> CheckRecord(const config::ConfigRecord& record,
                                     const CheckContext& context, bool fromToml);

// Reads `file` (TOML when its name ends in .toml, else the binary record) and prints each of
// its problems on a line of `out`, or that there are none. Answers kExitOk when there are
// none, kExitRefused when there are, kExitFile when the file cannot be read.
int CheckCommand(const std::string& file, const CheckContext& context, std::ostream& out,
                 std::ostream& err);

}  // namespace cfgtool
