// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/options.h"

#include <string_view>

#include "report/exitcodes.h"
#include "report/version.h"

namespace driver {

namespace {

// Turns the program's arguments into a CommandLine and answers those that ask for no run with the
// help, the version or an error. Parser walks the words once, from left to right, and Long and
// Short fill the result; either returns false to stop the walk as soon as help, version or an
// error has decided the action. What depends on the whole line is settled after the walk: whether
// /C names the configuration, and whether --json and stray words fit --status. The usage text here
// serves both the help and the error answer.
constexpr std::string_view kUsage =
    "usage: dorvane [-q] [-c FILE | /CFILE]\n"
    "       dorvane --status [--json] [-q] [-c FILE | /CFILE]\n"
    "Applies the NodeDiffs that have arrived to the NodeLists of each configured section.\n"
    "\n"
    "  -c, --config FILE  the configuration: a name ending in .toml is read as TOML, any other\n"
    "                     as the binary record; wins over every /C\n"
    "  /CFILE             the configuration, as DOS-style event lines write it\n"
    "  -q, --quiet        nothing on standard output; warnings and errors on standard error\n"
    "  --status           report each section's current list, its age and the NodeDiffs\n"
    "                     waiting, changing nothing; exit code 0 when all is current, 1 when\n"
    "                     a list is stale or a NodeDiff cannot apply\n"
    "  --json             the status report as JSON (with --status)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Without a configuration named, dorvane reads dorvane.cfg beside the program (the packaged\n"
    "build passes over a system directory such as /usr/bin), else the file $DORVANE_CONFIG\n"
    "names, else /etc/ftn/dorvane.toml, else /etc/ftn/dorvane.cfg.\n"
    "Other arguments are ignored by a run; --status takes none. A bare option name (status)\n"
    "is refused. See dorvane(1) and dorvane.cfg(5).\n";

// Only the first two characters count, so a path such as /config/a is taken as /C with the name
// "onfig/a"; it has no effect when -c is given.
bool IsSlashC(std::string_view argument) {
  return argument.size() >= 2 && argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c');
}

// The long options' names: a bare word that is one of them is a forgotten "--", not a word a
// tool appended ("dorvane status" would otherwise start a run).
constexpr std::string_view kLongNames[] = {"config", "quiet", "status", "json", "help", "version"};

// The match is exact and minds case: "status" is caught, while "Status" and "statuses" pass as
// stray words.
bool IsLongName(std::string_view word) {
  for (const std::string_view name : kLongNames) {
    if (word == name) {
      return true;
    }
  }
  return false;
}

// Reads the arguments one after the other; the first help, version or error decides.
struct Parser {
  explicit Parser(const std::vector<std::string>& given) : arguments(given) {}

  // A reference, not a copy: the vector must outlive the parser.
  const std::vector<std::string>& arguments;
  // Index of the first argument not yet taken. Parse moves it on before it handles a word, so
  // TakeConfig finds an option's value here.
  std::size_t next = 0;
  CommandLine line;
  // The rest of the last /C, kept apart from line.configFile until the end so that a /C after -c
  // cannot replace its name.
  std::string slashName;
  bool configGiven = false;
  std::string stray;  // the first word that is neither an option nor /C

  // The answer is always false, so a caller can record the error and stop the walk in one return.
  // What earlier options set stays: after "-qx" quiet is still true.
  bool Fail(std::string error) {
    line.action = CommandLine::Action::kUsageError;
    line.error = std::move(error);
    return false;
  }

  // The value of -c or --config: `attached` when it is not empty, else the next argument.
  bool TakeConfig(std::string_view option, std::string_view attached, bool hasAttached) {
    std::string value(attached);
    // `hasAttached` tells "--config=", whose empty value is refused below, from "--config", which
    // takes the next argument.
    if (!hasAttached) {
      if (next >= arguments.size()) {
        return Fail("option " + std::string(option) + " needs a file name");
      }
      // The word is taken as it stands, even when it looks like an option: "-c /Cb.cfg" names the
      // file "/Cb.cfg".
      value = arguments[next++];
    }
    if (value.empty()) {
      return Fail("option " + std::string(option) + " needs a file name");
    }
    line.configFile = value;
    configGiven = true;
    return true;
  }

  bool Long(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    // For "--config=a.toml" the sign is at 8, so the name is the 6 characters from 2, "config";
    // without a sign it is the rest of the word.
    const std::string_view name =
        argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view value = hasValue ? argument.substr(equals + 1) : std::string_view();
    if (name == "config") {
      return TakeConfig("--config", value, hasValue);
    }
    // Tested before the names are acted on, so "--help=x" is an error and not the help. An unknown
    // name with a value falls through to the last line.
    if (hasValue && (name == "help" || name == "version" || name == "quiet" || name == "status" ||
                     name == "json")) {
      return Fail("option --" + std::string(name) + " takes no value");
    }
    if (name == "help") {
      line.action = CommandLine::Action::kHelp;
      return false;
    }
    if (name == "version") {
      line.action = CommandLine::Action::kVersion;
      return false;
    }
    if (name == "quiet") {
      line.quiet = true;
      return true;
    }
    if (name == "status") {
      line.status = true;
      return true;
    }
    if (name == "json") {
      line.json = true;
      return true;
    }
    return Fail("unknown option --" + std::string(name));
  }

  // One or more single-letter options in one word ("-qc FILE"); -c takes the rest of the
  // word, or the next argument, as its value.
  bool Short(std::string_view argument) {
    for (std::size_t at = 1; at < argument.size(); ++at) {
      switch (argument[at]) {
        case 'h':
          line.action = CommandLine::Action::kHelp;
          return false;
        case 'V':
          line.action = CommandLine::Action::kVersion;
          return false;
        case 'q':
          line.quiet = true;
          break;
        case 'c':
          // In "-qca.toml" the c is at 2 and the value is "a.toml". When c ends the word, the rest
          // is an empty view and the next argument is used.
          return TakeConfig("-c", argument.substr(at + 1), at + 1 < argument.size());
        default:
          return Fail("unknown option -" + std::string(1, argument[at]));
      }
    }
    return true;
  }

  void Parse() {
    bool optionsEnded = false;
    while (next < arguments.size()) {
      const std::string& argument = arguments[next++];
      // Tested before all else, so that /C still names the file after "--".
      if (IsSlashC(argument)) {
        slashName = argument.substr(2);
      } else if (!optionsEnded && IsLongName(argument)) {
        Fail(argument + " is no command or option: did you mean --" + argument + "?");
        return;
      } else if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
        // Not an option: ignored by a run, as a tool may append its own words.
        if (stray.empty()) {
          // Only the first is kept, for the message of --status. An empty argument also comes here
          // but leaves `stray` empty, so it is not held against --status.
          stray = argument;
        }
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (!(argument[1] == '-' ? Long(argument) : Short(argument))) {
        return;
      }
    }
    if (!configGiven) {
      line.configFile = slashName;
    }
    // These checks wait for the end of the walk because --json or a stray word may come before
    // --status.
    if (line.json && !line.status) {
      Fail("option --json needs --status");
    } else if (line.status && !stray.empty()) {
      Fail("--status takes no argument " + stray + "; a configuration is named with -c FILE");
    }
  }
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  Parser parser(arguments);
  parser.Parse();
  return parser.line;
}

std::string UsageText() {
  return std::string(kUsage);
}

// The quiet flag is not looked at: help, version and errors are written with -q too.
int AnswerCommandLine(const CommandLine& commandLine, std::ostream& out, std::ostream& err) {
  switch (commandLine.action) {
    case CommandLine::Action::kHelp:
      out << kUsage;
      return report::kExitOk;
    case CommandLine::Action::kVersion:
      out << "dorvane " << report::ProgramVersion() << "\n";
      return report::kExitOk;
    case CommandLine::Action::kUsageError:
    case CommandLine::Action::kRun:
      break;
  }
  err << "dorvane: " << commandLine.error << "\n" << kUsage;
  return report::kExitUsage;
}

}  // namespace driver
