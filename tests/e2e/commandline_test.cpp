// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of the built dorvane: help, version and refused options, -c beside /C, the
// quiet run for cron, the TOML configuration read directly and the default places searched.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"
#include "support/ftn.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A TOML configuration for the scratch tree, like DefaultConfig, with the safe defaults left to
// the reader: no CheckCrc, LogEnabled or SectionCount key.
std::string ScratchToml(const Scratch& scratch, const std::string& more = "") {
  for (const char* dir : {"list", "in", "flags"}) {
    fs::create_directories(scratch.root / dir);
  }
  return "NodeListPath = \"" + scratch.Path("list", true) + "\"\n" + "NodeDiffPath = \"" +
         scratch.Path("in", true) + "\"\n" +                       //
         "FlagPath = \"" + scratch.Path("flags", true) + "\"\n" +  //
         "LogFile = \"" + scratch.Path("dorvane.log") + "\"\n" +   //
         "UseBusyFlag = true\n" + more +
         "[[Section]]\nNodeList = \"NODELIST\"\nNodeDiff = \"NODEDIFF\"\n";
}

// A list of day 045 and a NodeDiff to day 052 whose announced CRC is wrong: the run warns.
void WriteCrcMismatch(const Scratch& scratch) {
  const testgen::NodeListText list = testgen::GenerateNodeList(11, 100, 1997, 45);
  testgen::WeeklyStep step = testgen::NextWeek(list, 12, 4);
  step.diff[3] = testgen::NodeListHeader(
      "FidoNet", 1997, 52, static_cast<std::uint16_t>(testgen::NodeListCrc(step.next.lines) ^ 1));
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(list.lines, true));
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(step.diff));
}

RunOutcome RunSeparately(std::vector<std::string> arguments, const Scratch& scratch,
                         std::vector<std::string> environment = {}) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  options.workingDirectory = scratch.Path();
  options.separateErrors = true;
  return RunBinary(DORVANE_BINARY, options);
}

// Help and the version are answered on standard output, a refused command line on standard
// error with exit code 64; none of them starts a run, so no configuration is looked for and
// the exit procedure says nothing.
TEST(CommandLine, HelpVersionAndRefusedOptionsStartNoRun) {
  Scratch scratch;
  WriteConfig(DefaultConfig(scratch), scratch.Path("dorvane.cfg"));
  const std::string config = "/C" + scratch.Path("dorvane.cfg");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string outputStart;
    std::string errorStart;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: dorvane [-q] [-c FILE | /CFILE]\n", ""},
      {{config, "-h"}, 0, "usage: dorvane", ""},
      {{"-V"}, 0, "dorvane 1.02ba/2\n", ""},
      {{"--version", "-x"}, 0, "dorvane 1.02ba/2\n", ""},
      {{config, "-x"}, 64, "", "dorvane: unknown option -x\nusage: dorvane"},
      {{"--conf", "a.toml"}, 64, "", "dorvane: unknown option --conf\nusage: dorvane"},
      {{config, "--config"}, 64, "", "dorvane: option --config needs a file name\nusage:"},
      // A long option without its dashes, which would start a run; a word beside --status,
      // which would be taken for a configuration it is not.
      {{"status"}, 64, "", "dorvane: status is no command or option: did you mean --status?\n"},
      {{config, "json"}, 64, "", "dorvane: json is no command or option: did you mean --json?\n"},
      {{"--status", "other.toml"},
       64,
       "",
       "dorvane: --status takes no argument other.toml; a configuration is named with -c FILE\n"},
  };
  for (const Case& c : cases) {
    const RunOutcome outcome = RunSeparately(c.arguments, scratch);
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.console.substr(0, c.outputStart.size()), c.outputStart) << outcome.console;
    EXPECT_EQ(outcome.errors.substr(0, c.errorStart.size()), c.errorStart) << outcome.errors;
    EXPECT_EQ(c.outputStart.empty(), outcome.console.empty()) << outcome.console;
    EXPECT_EQ(c.errorStart.empty(), outcome.errors.empty()) << outcome.errors;
    EXPECT_EQ(outcome.console.find(kThanks), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch.Path("dorvane.log")));
  }
}

// -c names the configuration whatever /C arguments stand beside it, so a path that htick
// appends (a file area under /config/...) cannot take the run to another file; --status reads
// the file -c or --config names as a run does.
TEST(CommandLine, ConfigOptionWinsOverEverySlashC) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionCount = 0;
  WriteConfig(record, scratch.Path("right.cfg"));
  record.LogFile = scratch.Path("wrong.log");
  WriteConfig(record, scratch.Path("wrong.cfg"));
  const RunOutcome outcome =
      RunSeparately({"/C" + scratch.Path("wrong.cfg"), "-c", scratch.Path("right.cfg"),
                     "/config/fileareas/nodediff/nodediff.z12"},
                    scratch);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console << outcome.errors;
  EXPECT_TRUE(fs::exists(scratch.Path("dorvane.log")));
  EXPECT_FALSE(fs::exists(scratch.Path("wrong.log")));
  EXPECT_EQ(outcome.errors, "");
  for (const std::string option : {"-c", "--config"}) {
    const RunOutcome status = RunSeparately(
        {"--status", "/C" + scratch.Path("wrong.cfg"), option, scratch.Path("right.cfg")}, scratch);
    EXPECT_EQ(status.exitCode, 0) << status.console << status.errors;
    // The run's own log is read, not the one the other file names.
    EXPECT_EQ(status.console.find("Last run: none"), std::string::npos) << status.console;
    EXPECT_EQ(status.console.find("wrong.log"), std::string::npos) << status.console;
  }
}

// Quiet, as from cron: nothing on standard output, the warning on standard error, and the log
// the same as that of a run that shows everything.
TEST(CommandLine, QuietRunWritesOnlyWarningsAndErrorsToStandardError) {
  Scratch scratch;
  const config::ConfigRecord record = DefaultConfig(scratch);
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  const std::string config = "/C" + scratch.Path("dorvane.cfg");

  WriteCrcMismatch(scratch);
  const RunOutcome shown = RunSeparately({config}, scratch);
  EXPECT_EQ(shown.exitCode, 0) << shown.console;
  EXPECT_TRUE(HasLine(shown, "! WARNING: Calculated and real CRC are differs."));
  EXPECT_EQ(shown.errors, "");
  const std::vector<std::string> shownLog = MaskedLog(scratch.Path("dorvane.log"));

  fs::remove(scratch.Path("dorvane.log"));
  fs::remove(scratch.Path("list/NODELIST.052"));
  WriteCrcMismatch(scratch);
  const RunOutcome quiet = RunSeparately({config, "--quiet"}, scratch);
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.console, "");
  EXPECT_EQ(quiet.errors, "! WARNING: Calculated and real CRC are differs.\n");
  EXPECT_EQ(MaskedLog(scratch.Path("dorvane.log")), shownLog);

  // A fatal error, with the file the failed operation was on.
  config::ConfigRecord flagged = record;
  flagged.UseBusyFlag = true;
  flagged.FlagPath = scratch.Path("gone", true);
  WriteConfig(flagged, scratch.Path("flagged.cfg"));
  const RunOutcome failed = RunSeparately({"-qc", scratch.Path("flagged.cfg")}, scratch);
  EXPECT_EQ(failed.exitCode, 3);
  EXPECT_EQ(failed.console, "");
  EXPECT_EQ(failed.errors, "? FATAL ERROR: Path not found. On: Create busy flag.\nFile: " +
                               scratch.Path("gone/dorvane.lck") + " (No such file or directory)\n");
}

// A .toml configuration is read as it is; a refused value stops the run before anything else
// of it happens: no banner, no log, no busy flag.
TEST(CommandLine, TomlConfigurationIsReadDirectly) {
  Scratch scratch;
  WriteFile(scratch.Path("dorvane.toml"), ScratchToml(scratch));
  const RunOutcome outcome = RunSeparately({"--config=" + scratch.Path("dorvane.toml")}, scratch);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;  // no NodeList: the section was run
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Can't find a NodeList file.")) << outcome.console;
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  ASSERT_GE(log.size(), 2u);  // LogEnabled is on by default
  EXPECT_EQ(log[log.size() - 2], "? hh:mm:ss  Can't find a NodeList file.");

  fs::remove(scratch.Path("dorvane.log"));
  WriteFile(scratch.Path("bad.toml"), ScratchToml(scratch, "CheckCrc = \"yes\"\n"));
  const RunOutcome refused = RunSeparately({"/C" + scratch.Path("bad.toml")}, scratch);
  EXPECT_EQ(refused.exitCode, 100);
  EXPECT_EQ(refused.consoleLines,
            (std::vector<std::string>{
                "? FATAL ERROR: Configuration file corrupt.",
                scratch.Path("bad.toml") +
                    ":6: CheckCrc: wrong type: expected a boolean (true or false), found a string",
                "", kThanks}));
  EXPECT_FALSE(fs::exists(scratch.Path("dorvane.log")));
  EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.bsy")));
}

// A TOML file is read as it is: a move directory, a compiler command and an unpacker with its
// directory longer than their fields in the binary record, section names of 15 characters and
// an addressee of 30 all work. dorvane-cfg build refuses the same file, naming each field, its
// width in the record, and that the file serves as it is.
TEST(CommandLine, TomlTakesWhatTheBinaryRecordCannotHold) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  Scratch scratch;
  const Week week = WriteCurrentList(scratch);
  fs::rename(scratch.Path("list/NODELIST.045"), scratch.Path("list/FIDONETNODELIST.045"));
  fs::create_directories(scratch.root / "pack");
  fs::create_directories(scratch.root / "in");
  WriteFile(scratch.Path("pack/FIDONETNODEDIFF.052"), testgen::FileBytes(week.step.diff));
  Zip(scratch.root / "pack", "FIDONETNODEDIFF.052", "diff.zip");
  fs::copy_file(scratch.Path("pack/diff.zip"), scratch.Path("in/FIDONETNODEDIFF.Z52"));
  const std::string moved = scratch.Path("moved-nodediffs-of-this-node", true);
  const std::string compiled = scratch.Path("compiled-by-a-long-command");
  const std::string addressee = "Sysop of the Neighbouring Node";
  for (const std::string& directory : {moved, scratch.Path("mail", true)}) {
    fs::create_directories(directory);
  }
  const std::string toml = scratch.Path("dorvane.toml");
  WriteFile(toml,
            "NodeListPath = \"" + scratch.Path("list", true) + "\"\n" +             //
                "NodeDiffPath = \"" + scratch.Path("in", true) + "\"\n" +           //
                "NetmailPath = \"" + scratch.Path("mail", true) + "\"\n" +          //
                "MoveDiffPath = \"" + moved + "\"\n" +                              //
                "LogFile = \"" + scratch.Path("dorvane.log") + "\"\n" +             //
                "OwnerAddress = \"2:280/5\"\nSysopName = \"Sysop\"\n" +             //
                "CompilerCommand = \"touch " + compiled + "\"\n" +                  //
                "[[Archiver]]\nName = \"/usr/bin/unzip\"\nSwitches = \"-o -qq\"\n"  //
                "Signature = \"504B0304\"\n"
                "[[Forward]]\nName = \"" +
                addressee + "\"\nAddress = \"2:280/6\"\nSections = 1\n" +
                "[[Section]]\nNodeList = \"FIDONETNODELIST\"\nNodeDiff = \"FIDONETNODEDIFF\"\n");

  const RunOutcome run = RunSeparately({"-c", toml}, scratch);
  EXPECT_EQ(run.exitCode, 0) << run.console << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ReadFile(scratch.Path("list/FIDONETNODELIST.052")),
            testgen::FileBytes(week.step.next.lines));
  EXPECT_TRUE(fs::exists(moved + "FIDONETNODEDIFF.Z52"));
  EXPECT_TRUE(fs::exists(compiled));
  const std::optional<support::StoredMessage> message =
      support::ReadStoredMessage(ReadFile(scratch.Path("mail/1.msg")));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->toUserName, addressee);
  EXPECT_EQ(message->subject, moved + "FIDONETNODEDIFF.Z52");

  RunOptions build;
  build.arguments = {"build", toml, scratch.Path("dorvane.cfg")};
  build.separateErrors = true;
  const RunOutcome refused = RunBinary(DORVANE_CFG_BINARY, build);
  EXPECT_EQ(refused.exitCode, 1);
  const std::string beyond = " characters, more than the ";
  EXPECT_EQ(refused.errors,
            toml + ":4: MoveDiffPath: 44" + beyond + "40 the binary record holds\n" +  //
                toml + ":8: CompilerCommand: 47" + beyond + "40 the binary record holds\n" + toml +
                ":10: Archiver[1].Name: 14" + beyond + "12 the binary record holds\n" + toml +
                ":14: Forward[1].Name: 30" + beyond + "25 the binary record holds\n" + toml +
                ":18: Section[1].NodeList: 15" + beyond + "12 the binary record holds\n" + toml +
                ":19: Section[1].NodeDiff: 15" + beyond + "12 the binary record holds\n" +
                "dorvane-cfg: " + scratch.Path("dorvane.cfg") +
                " not written: the binary record cannot hold " + toml +
                "; dorvane reads it as it is (dorvane --config " + toml + ")\n");
  EXPECT_FALSE(fs::exists(scratch.Path("dorvane.cfg")));
}

// Without a configuration named: dorvane.cfg beside the program first, then the file that
// $DORVANE_CONFIG names; the places tried are named when none holds a file. (The system
// directory comes only when the variable is unset, and is not touched here.)
TEST(CommandLine, DefaultConfigurationIsSearched) {
  Scratch scratch;
  fs::create_directories(scratch.root / "bin");
  const std::string program = scratch.Path("bin/dorvane");
  fs::copy_file(DORVANE_BINARY, program);
  WriteFile(scratch.Path("env.toml"), ScratchToml(scratch, "SectionCount = 0\n"));
  RunOptions options;
  options.workingDirectory = scratch.Path();
  options.environment = {"DORVANE_CONFIG=" + scratch.Path("env.toml")};

  RunOutcome outcome = RunBinary(program, options);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(fs::exists(scratch.Path("dorvane.log")));

  config::ConfigRecord beside = DefaultConfig(scratch);
  beside.SectionCount = 0;
  beside.LogFile = scratch.Path("beside.log");
  WriteConfig(beside, scratch.Path("bin/dorvane.cfg"));
  outcome = RunBinary(program, options);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(fs::exists(scratch.Path("beside.log")));

  fs::remove(scratch.Path("bin/dorvane.cfg"));
  options.environment = {"DORVANE_CONFIG=" + scratch.Path("none.toml")};
  outcome = RunBinary(program, options);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.consoleLines,
            (std::vector<std::string>{
                "? FATAL ERROR: Configuration file not found.",
                "Tried: " + scratch.Path("bin/dorvane.cfg") + " (No such file or directory), " +
                    scratch.Path("none.toml") + " (No such file or directory)",
                "", kThanks}));
}

}  // namespace
}  // namespace e2e
