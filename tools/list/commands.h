// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The commands of dorvane-list, which reads NodeLists and never writes one: a system looked up
// in the current lists of the configured sections or in a list named, the changes between two
// lists in the form of the log, and every entry of a list as JSON.
#include <ostream>
#include <string>
#include <vector>

#include "nodelist/entry.h"

namespace listtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNotListed = 1;   // lookup: no list read lists the address
inline constexpr int kExitUnreadable = 2;  // a list (or the configuration) could not be read
inline constexpr int kExitUsage = 64;      // the usage error of BSD's sysexits, as dorvane's

struct CommandLine {
  enum class Action { kLookup, kChanges, kJson, kHelp, kVersion, kUsageError };
  Action action = Action::kUsageError;
  std::vector<std::string> lists;  // lookup --list; changes OLD NEW; json LIST
  std::string configFile;          // lookup -c/--config
  nodelist::Address address;       // lookup
  std::string error;               // kUsageError: what is wrong; empty for a bare usage
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();

// Where a lookup without --list finds the configuration: as dorvane does.
struct LookupPlaces {
  std::string programDirectory;
  std::string configVariable;  // $DORVANE_CONFIG
};

// Prints the entries listed at the address with their context; 0 when listed, 1 when not, 2
// when a list could not be read and no other lists the address (or with the configuration's
// own exit code when it cannot be loaded).
int LookupCommand(const CommandLine& commandLine, const LookupPlaces& places, std::ostream& out,
                  std::ostream& err);
// Prints the changes from list OLD to list NEW: the summary and every detail line.
int ChangesCommand(const CommandLine& commandLine, std::ostream& out, std::ostream& err);
// Prints one JSON object a line for each entry of the list.
int JsonCommand(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace listtool
