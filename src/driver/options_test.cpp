// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "report/exitcodes.h"

namespace driver {
namespace {

using Action = CommandLine::Action;

// Checks the command line from the arguments to the answer, with tables of argument lists and the
// results they must give. The first two tests call ParseCommandLine alone, one for the
// configuration and the general options, the other for --status and --json. The last passes the
// parsed line on to AnswerCommandLine and compares the exit code and both streams. A new option or
// message needs a row in the table of its kind, and the error texts are compared word for word.
TEST(ParseCommandLine, EachOptionBesideTheSlashC) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string configFile;
    bool quiet;
    // Compared for every row, so an empty text also requires that no error was set.
    std::string error;
  };
  // In "-qc a.toml" the q sets quiet and the c, last in its word, takes the next argument; in
  // "-qca.toml" it takes the rest of the word. In the last row "Status" and "statuses" differ from
  // the option's name, and the final "status" comes after "--", where bare names are no longer
  // refused.
  const std::vector<Case> cases = {
      // /C as it has always been: the last one wins, its rest taken literally.
      {{}, Action::kRun, "", false, ""},
      {{"/C"}, Action::kRun, "", false, ""},
      {{"/cD:\\CFG\\TEST.CFG"}, Action::kRun, "D:\\CFG\\TEST.CFG", false, ""},
      {{"/CA.CFG", "/CB.CFG"}, Action::kRun, "B.CFG", false, ""},
      {{"/CA.CFG", "/c"}, Action::kRun, "", false, ""},
      {{"x", "C/b.cfg", "/Xa.cfg", "-", "/CA.CFG"}, Action::kRun, "A.CFG", false, ""},
      // -c and --config win over every /C, before or after them; the last of them wins.
      {{"-c", "etc/a.toml", "/Cb.cfg"}, Action::kRun, "etc/a.toml", false, ""},
      {{"/Cb.cfg", "--config", "a.toml"}, Action::kRun, "a.toml", false, ""},
      {{"--config=a.toml", "-cb.cfg"}, Action::kRun, "b.cfg", false, ""},
      {{"-c", "/Cb.cfg"}, Action::kRun, "/Cb.cfg", false, ""},
      // A path appended by a file tool is ignored, even one that starts with /c.
      {{"-q", "-c", "/etc/ftn/dorvane.toml", "/config/nodediff/nodediff.z12"},
       Action::kRun,
       "/etc/ftn/dorvane.toml",
       true,
       ""},
      {{"--quiet", "/Ca.cfg"}, Action::kRun, "a.cfg", true, ""},
      {{"-qc", "a.toml"}, Action::kRun, "a.toml", true, ""},
      {{"-qca.toml"}, Action::kRun, "a.toml", true, ""},
      {{"-h"}, Action::kHelp, "", false, ""},
      {{"/Ca.cfg", "--help", "-x"}, Action::kHelp, "", false, ""},
      {{"-qV"}, Action::kVersion, "", true, ""},
      {{"--version"}, Action::kVersion, "", false, ""},
      // After "--" nothing is an option; /C still names the file.
      {{"--", "-x", "/Ca.cfg"}, Action::kRun, "a.cfg", false, ""},
      {{"-x"}, Action::kUsageError, "", false, "unknown option -x"},
      {{"-qx"}, Action::kUsageError, "", true, "unknown option -x"},
      {{"--cofig=a.toml"}, Action::kUsageError, "", false, "unknown option --cofig"},
      {{"-C", "a.cfg"}, Action::kUsageError, "", false, "unknown option -C"},
      {{"/Ca.cfg", "-c"}, Action::kUsageError, "", false, "option -c needs a file name"},
      {{"--config"}, Action::kUsageError, "", false, "option --config needs a file name"},
      {{"--config="}, Action::kUsageError, "", false, "option --config needs a file name"},
      {{"-c", ""}, Action::kUsageError, "", false, "option -c needs a file name"},
      {{"--quiet=yes"}, Action::kUsageError, "", false, "option --quiet takes no value"},
      // A long option's name without its dashes is no word a tool appends.
      {{"status"},
       Action::kUsageError,
       "",
       false,
       "status is no command or option: did you mean --status?"},
      {{"/Ca.cfg", "help"},
       Action::kUsageError,
       "",
       false,
       "help is no command or option: did you mean --help?"},
      {{"-q", "config", "a.toml"},
       Action::kUsageError,
       "",
       true,
       "config is no command or option: did you mean --config?"},
      {{"Status", "statuses", "--", "status"}, Action::kRun, "", false, ""},
  };
  for (const Case& c : cases) {
    // The arguments in brackets go with each failure, as the rows have no names; an empty argument
    // shows as [].
    std::string shown;
    for (const std::string& argument : c.arguments) {
      shown += " [" + argument + "]";
    }
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    // Help, version and errors end the parse early, so the file and the quiet flag are compared
    // for runs alone: "/Ca.cfg --help" leaves the file empty, because /C is taken over only after
    // the last word.
    if (c.action == Action::kRun) {
      EXPECT_EQ(line.configFile, c.configFile) << shown;
      EXPECT_EQ(line.quiet, c.quiet) << shown;
    }
  }
}

// --status and --json, in either order and beside the other options; --json alone is refused
// rather than taken for a run.
TEST(ParseCommandLine, StatusAndItsJsonForm) {
  const struct {
    std::vector<std::string> arguments;
    // The order of these three is the order of the values in each row: status, json, quiet.
    bool status, json, quiet;
    std::string configFile;
    std::string error;
  } cases[] = {
      {{"--status"}, true, false, false, "", ""},
      {{"--json", "--status", "-c", "a.toml"}, true, true, false, "a.toml", ""},
      {{"-q", "--status", "/Ca.cfg", "--json"}, true, true, true, "a.cfg", ""},
      {{"/Ca.cfg"}, false, false, false, "a.cfg", ""},
      {{"--json"}, false, true, false, "", "option --json needs --status"},
      {{"--status=yes"}, false, false, false, "", "option --status takes no value"},
      {{"--status", "--json=1"}, true, false, false, "", "option --json takes no value"},
      {{"--status", "--config=a.toml"}, true, false, false, "a.toml", ""},
      // A word beside --status would otherwise be taken for the configuration it is not.
      {{"--status", "other.toml"},
       false,
       false,
       false,
       "",
       "--status takes no argument other.toml; a configuration is named with -c FILE"},
      {{"/Ca.cfg", "x", "--status", "y"},
       false,
       false,
       false,
       "",
       "--status takes no argument x; a configuration is named with -c FILE"},
      {{"--status", "--", "-c"},
       false,
       false,
       false,
       "",
       "--status takes no argument -c; a configuration is named with -c FILE"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure by its first argument, so each row needs at least one: front() on
    // an empty vector is undefined.
    SCOPED_TRACE(c.arguments.front());
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    // The expected action follows from the error text, since no row here asks for the help or the
    // version.
    EXPECT_EQ(line.action, c.error.empty() ? Action::kRun : Action::kUsageError);
    // The flags of a refused line are not compared. The parser has already set status when it
    // refuses "--status other.toml", though that row gives false.
    if (c.error.empty()) {
      EXPECT_EQ(line.status, c.status);
      EXPECT_EQ(line.json, c.json);
      EXPECT_EQ(line.quiet, c.quiet);
      EXPECT_EQ(line.configFile, c.configFile);
    }
  }
}

// Each row states both streams, so text written to the wrong one fails the test as well as missing
// text. The usage is taken from UsageText, so its wording can change without a change here, while
// the version is spelled out and must follow ProgramVersion.
TEST(AnswerCommandLine, HelpAndVersionOnOutputErrorsOnTheErrorStream) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, UsageText(), ""},
      {{"-V"}, 0, "dorvane 1.02ba/2\n", ""},
      {{"-x"}, report::kExitUsage, "", "dorvane: unknown option -x\n" + UsageText()},
  };
  for (const Case& c : cases) {
    // New streams for each row, as text left from the row before would spoil the comparison.
    std::ostringstream out;
    std::ostringstream err;
    // The line comes from the parser itself, so the error shown is the one a user would get: "-x"
    // gives "unknown option -x", which the answer puts after "dorvane: " and before the usage.
    EXPECT_EQ(AnswerCommandLine(ParseCommandLine(c.arguments), out, err), c.exitCode);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace driver
