// SPDX-License-Identifier: GPL-2.0-or-later
// The stops whose own text names no file, through the built dorvane: each is followed by a line
// with the path, the places searched or the system's reason, on the console and in the log.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/toml.h"
#include "gen/nodelist_gen.h"
#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct MessageCase {
  const char* what;
  // Changes the scratch tree and the record; may name the configuration on the command line.
  std::function<void(const Scratch&, config::ConfigRecord&, RunOptions&)> prepare;
  int exitCode;
  std::string fatal;                                  // the specified text
  std::function<std::string(const Scratch&)> detail;  // the line that follows it
  bool logged;  // a stop before the configuration is loaded reaches the console only
};

// The week's NodeDiff packed: a file with the zip signature, which no unpacker gets to read.
void WritePacked(const Scratch& scratch, config::ConfigRecord& record, const std::string& name) {
  WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.Z52"), std::string("PK\x03\x04", 4) + "not unpacked");
  UseUnzip(record);
  record.ArchiverName[0] = name;
}

// The record as TOML text in a file whose name does not end in ".toml". A `long` one is more
// than a record's length, with a line end at the place of SectionCount and a '#' (35) at that
// of ForwardCount: read as a record, its counts would fit their tables.
void WriteTomlAs(const Scratch& scratch, const config::ConfigRecord& record, RunOptions& options,
                 const std::string& name, bool longer) {
  std::string text = config::TomlFromRecord(record);
  if (longer) {
    constexpr std::size_t kSectionCountAt = 1359;
    ASSERT_LT(text.size() + 2, kSectionCountAt);
    text += "#" + std::string(kSectionCountAt - text.size() - 1, 'x') + "\n";
    text += "#" + std::string(config::kRecordSize, 'x') + "\n";
  }
  WriteFile(scratch.Path(name), text);
  options.arguments = {"-c", scratch.Path(name)};
}

const std::string kCorruptHint =
    ": holds TOML text, and only a name ending in .toml is read as TOML";

TEST(Messages, StopsNameThePathThePlacesSearchedOrTheReason) {
  const std::string path = std::getenv("PATH") == nullptr ? "" : std::getenv("PATH");
  const std::vector<MessageCase> cases = {
      {"a NodeListPath that is missing",
       [](const Scratch& s, config::ConfigRecord& r, RunOptions&) {
         r.NodeListPath = s.Path("nolists", true);
       },
       1, "Error in NodeList path. Check your configuration file.",
       [](const Scratch& s) {
         return "Directory: " + s.Path("nolists", true) + " (No such file or directory)";
       },
       true},
      {"a NodeListPath that is a file",
       [](const Scratch& s, config::ConfigRecord& r, RunOptions&) {
         WriteFile(s.Path("plain"), "");
         r.NodeListPath = s.Path("plain", true);
       },
       1, "Error in NodeList path. Check your configuration file.",
       [](const Scratch& s) {
         return "Directory: " + s.Path("plain", true) + " (Not a directory)";
       },
       true},
      {"no NodeList in NodeListPath", [](const Scratch&, config::ConfigRecord&, RunOptions&) {}, 1,
       "Can't find a NodeList file.",
       [](const Scratch& s) {
         return "Searched: " + s.Path("list", true) + " for NODELIST.NNN (NNN a day number)";
       },
       true},
      {"a MoveDiffPath that is missing",
       [](const Scratch& s, config::ConfigRecord& r, RunOptions&) {
         const Week week = WriteCurrentList(s);
         WriteFile(s.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
         r.MoveDiffPath = s.Path("nowhere", true);
       },
       1, "Error in MoveTo path. Check your configuration file.",
       [](const Scratch& s) {
         return "Directory: " + s.Path("nowhere", true) + " (No such file or directory)";
       },
       true},
      {"an unpacker looked for along PATH",
       [](const Scratch& s, config::ConfigRecord& r, RunOptions&) {
         WritePacked(s, r, "nosuchunzip");
       },
       1, "Can't find nosuchunzip utility.",
       [&path](const Scratch& s) {
         return "Searched: " + s.Path("nosuchunzip") + ", then each directory of " + path;
       },
       true},
      {"an unpacker given with its directory",
       [](const Scratch& s, config::ConfigRecord& r, RunOptions&) {
         WritePacked(s, r, "/opt/unzip");
       },
       1, "Can't find /opt/unzip utility.",
       [](const Scratch&) { return std::string("Searched: /opt/unzip"); }, true},
      {"TOML text named .conf",
       [](const Scratch& s, config::ConfigRecord& r, RunOptions& o) {
         WriteTomlAs(s, r, o, "dorvane.conf", false);
       },
       100, "Configuration file corrupt.",
       [](const Scratch& s) { return s.Path("dorvane.conf") + kCorruptHint; }, false},
      // Without the look at its text it would be taken for a record.
      {"TOML text of a record's length named .cfg",
       [](const Scratch& s, config::ConfigRecord& r, RunOptions& o) {
         WriteTomlAs(s, r, o, "long.cfg", true);
       },
       100, "Configuration file corrupt.",
       [](const Scratch& s) { return s.Path("long.cfg") + kCorruptHint; }, false},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    RunOptions options;
    c.prepare(scratch, record, options);
    const RunOutcome outcome = RunDorvane(scratch, record, options);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.console;
    const std::vector<std::string>& lines = outcome.consoleLines;
    const auto fatal = std::find(lines.begin(), lines.end(), "? FATAL ERROR: " + c.fatal);
    ASSERT_NE(fatal, lines.end()) << outcome.console;
    ASSERT_NE(fatal + 1, lines.end());
    EXPECT_EQ(*(fatal + 1), c.detail(scratch));
    const std::string log = scratch.Path("dorvane.log");
    if (!c.logged) {
      EXPECT_FALSE(fs::exists(log));
      continue;
    }
    const std::vector<std::string> logged = MaskedLog(log);
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[logged.size() - 2], "? hh:mm:ss  " + c.fatal);
    EXPECT_EQ(logged.back(), "  hh:mm:ss  " + c.detail(scratch));
  }
}

// A missing MoveDiffPath stops the run before the NodeDiff is applied: the list, the NodeDiff
// and the pending record stay as they were, and a run after the directory is made applies it.
TEST(Messages, MissingMoveDirectoryStopsBeforeTheListChanges) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.MoveDiffPath = scratch.Path("moved", true);
  const Week week = WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
  const TreeState before = StateOf(scratch.root, {"dorvane.log", "dorvane.cfg"});

  const RunOutcome stopped = RunDorvane(scratch, record);
  EXPECT_EQ(stopped.exitCode, 1) << stopped.console;
  EXPECT_EQ(StateOf(scratch.root, {"dorvane.log", "dorvane.cfg"}), before);

  fs::create_directory(scratch.root / "moved");
  const RunOutcome applied = RunDorvane(scratch, record);
  EXPECT_EQ(applied.exitCode, 0) << applied.console;
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(week.step.next.lines));
  EXPECT_EQ(FilesIn(scratch.root / "moved"), std::vector<std::string>{"NODEDIFF.052"});
}

// A configuration this user may not read is no missing one, though the stop's own text says
// "not found": the line after it says that it cannot be opened, and why. Run as another user,
// so only as root.
TEST(Messages, ConfigurationOfAnotherUserIsNotCalledMissing) {
  if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  Scratch scratch;
  fs::permissions(scratch.root, fs::perms(0755));
  fs::create_directories(scratch.root / "bin");
  const std::string program = scratch.Path("bin/dorvane");
  fs::copy_file(DORVANE_BINARY, program);
  fs::create_directories(scratch.root / "private");
  fs::permissions(scratch.root / "private", fs::perms(0700));
  const config::ConfigRecord record = DefaultConfig(scratch);
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a file of mode 0600", scratch.Path("own.toml")},
      {"a file in a directory of mode 0700", scratch.Path("private/dorvane.toml")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.file, config::TomlFromRecord(record));
    fs::permissions(c.file, fs::perms(0600));
    RunOptions options;
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", program, "-c", c.file};
    const RunOutcome outcome = RunBinary("/usr/bin/setpriv", options);
    EXPECT_EQ(outcome.exitCode, 2) << outcome.console;
    EXPECT_EQ(outcome.consoleLines,
              (std::vector<std::string>{
                  "? FATAL ERROR: Configuration file not found.",
                  "Tried: " + c.file + " (cannot be opened: Permission denied)", "", kThanks}));
  }
}

}  // namespace
}  // namespace e2e
