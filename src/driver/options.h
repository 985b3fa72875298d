// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line: "/C" followed by the configuration file, as the program has always taken
// it, and the options of a Linux tool beside it (-c/--config, -q/--quiet, --status, --json,
// -h/--help, -V/--version). Words that are neither are ignored by a run, as a mailer or a file
// tool may append its own (htick appends the path of the file that arrived); a word that is a
// long option's name without its "--" is refused, and --status, which nothing appends to,
// takes no such word.
#include <ostream>
#include <string>
#include <vector>

namespace driver {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  // -c/--config (the last one), which wins over every /C; else the last /C argument's rest.
  // Empty: the default places are searched.
  std::string configFile;
  bool quiet = false;   // nothing on standard output; warnings and errors on standard error
  bool status = false;  // --status: the status report instead of a run
  bool json = false;    // --json: the status report as JSON (only with --status)
  std::string error;    // kUsageError: what is wrong, for the sysop
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string UsageText();

// Answers a command line whose action is not kRun: the help or the version on `out` (exit
// code 0), or the error and the usage on `err` (report::kExitUsage).
int AnswerCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace driver
