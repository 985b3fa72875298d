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

// A list whose header names `day` of 2026.
std::string ListOfDay(const std::string& day) {
  return ";A FidoNet Nodelist for Friday, July 3, 2026 -- Day number " + day +
         " : 12345\r\n,1,Some_BBS,Somewhere,A_Sysop,-Unpublished-,300,XA\r\n";
}

// The same list trimmed: the cut marker, its line of what was kept, then the list, and `index`
// after it.
std::string TrimmedListOfDay(const std::string& day, const std::string& index) {
  return kCutMarker + "\r\n;S Region 50 only\r\n" + ListOfDay(day) + index;
}

// The stop's message after `lead` on a line of `lines`, then the lines that follow it and
// begin with `indent` (without it), up to the first that does not.
std::vector<std::string> StopIn(const std::vector<std::string>& lines, const std::string& lead,
                                const std::string& indent) {
  const auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.starts_with(lead); });
  if (at == lines.end()) {
    return {};
  }
  std::vector<std::string> stop{at->substr(lead.size())};
  for (auto next = at + 1; next != lines.end() && next->starts_with(indent) && *next != indent;
       ++next) {
    stop.push_back(next->substr(indent.size()));
  }
  return stop;
}

// What --status --json says of the first section's stop: "failure", then "failureDetails".
std::vector<std::string> StopInJson(const std::string& json) {
  RunOptions options;
  options.arguments = {"-c",
                       "import json, sys\n"
                       "section = json.load(sys.stdin)['sections'][0]\n"
                       "print(section['failure'])\n"
                       "for detail in section['failureDetails']:\n"
                       "    print(detail)\n"};
  options.stdinText = json;
  options.separateErrors = true;
  const RunOutcome parsed = RunBinary("/usr/bin/python3", options);
  EXPECT_EQ(parsed.exitCode, 0) << parsed.errors << json;
  std::vector<std::string> lines = parsed.consoleLines;
  if (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

// Runs --status, --status --json and then a run on the tree: the run stops with `fatal` and at
// least one line after it when `detailed` (a header's refusal names the list itself, and an
// index's refusal is the current list's), and the report names the same stop, message and
// lines, in both forms.
void ExpectStatusNamesTheStopOfARun(const Scratch& scratch, const config::ConfigRecord& record,
                                    const std::string& fatal, bool detailed = true) {
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  RunOptions statusOptions;
  statusOptions.arguments = {"--status", "/C" + scratch.Path("dorvane.cfg")};
  const RunOutcome text = RunBinary(DORVANE_BINARY, statusOptions);
  statusOptions.arguments.push_back("--json");
  statusOptions.separateErrors = true;
  const RunOutcome json = RunBinary(DORVANE_BINARY, statusOptions);
  const RunOutcome run = RunDorvane(scratch, record);

  const std::vector<std::string> stop = StopIn(run.consoleLines, "? FATAL ERROR: ", "");
  ASSERT_FALSE(stop.empty()) << run.console;
  EXPECT_EQ(stop.front(), fatal);
  EXPECT_GE(stop.size(), detailed ? 2u : 1u) << run.console;
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_EQ(StopIn(text.consoleLines, "   A run stops here: ", std::string(21, ' ')), stop)
      << text.console;
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(StopInJson(json.console), stop);
}

// The status report names the stop a run comes to in the section, its message and the lines
// after it, as the run gives them, in text and in JSON.
TEST(Messages, TheStatusReportNamesTheStopARunComesTo) {
  const struct {
    const char* what;
    std::function<void(const Scratch&, config::ConfigRecord&)> prepare;
    std::string fatal;     // the message a run stops with
    bool detailed = true;  // and lines after it
  } cases[] = {
      {"a NodeListPath that is missing",
       [](const Scratch& s, config::ConfigRecord& r) { r.NodeListPath = s.Path("nolists", true); },
       "Error in NodeList path. Check your configuration file."},
      {"a NodeListPath that is a file",
       [](const Scratch& s, config::ConfigRecord& r) {
         WriteFile(s.Path("plain"), "");
         r.NodeListPath = s.Path("plain", true);
       },
       "Error in NodeList path. Check your configuration file."},
      {"no NodeList",
       [](const Scratch& s, config::ConfigRecord&) { WriteFile(s.Path("list/NODELIST.BAK"), ""); },
       "Can't find a NodeList file."},
      {"a damaged header",
       [](const Scratch& s, config::ConfigRecord&) {
         WriteFile(s.Path("list/NODELIST.184"), ";A FidoNet Nodelist 2026\r\n");
       },
       "NODELIST.184 damaged.", false},
      {"another day in the header",
       [](const Scratch& s, config::ConfigRecord&) {
         WriteFile(s.Path("list/NODELIST.184"), ListOfDay("185"));
       },
       "NODELIST.184 have wrong file extension or damaged data.", false},
      {"a day opened under its padded name",
       [](const Scratch& s, config::ConfigRecord&) {
         WriteFile(s.Path("list/NODELIST.5"), ListOfDay("5"));
       },
       "File not found. On: Open NodeList."},
      // A trimmed list is applied by its index, which a run reads before its first pass.
      {"a trimmed list whose outside index is cut short",
       [](const Scratch& s, config::ConfigRecord&) {
         WriteFile(s.Path("list/NODELIST.184"), TrimmedListOfDay("184", ""));
         WriteFile(s.Path("list/NODELIST.i84"), std::string("\x01\x00\x03", 3));
       },
       "Index file damaged.", false},
      {"a trimmed list without an index",
       [](const Scratch& s, config::ConfigRecord&) {
         WriteFile(s.Path("list/NODELIST.184"), TrimmedListOfDay("184", ""));
       },
       "NodeList indexes not found.", false},
      {"a trimmed list whose inside index leaves out its header",
       [](const Scratch& s, config::ConfigRecord&) {
         WriteFile(s.Path("list/NODELIST.184"),
                   TrimmedListOfDay("184", kIndexMarker + "\r\n;I\r\n;I     2     9\r\n"));
       },
       "NodeList inside index corrupt.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    c.prepare(scratch, record);
    ExpectStatusNamesTheStopOfARun(scratch, record, c.fatal, c.detailed);
  }
}

// No user may write on a file system mounted read-only: the status report, which asks only to
// read, names the run's stop there too.
TEST(Messages, TheStatusReportNamesTheStopOnAReadOnlyFileSystem) {
  Scratch scratch;
  const SmallTmpfs tmpfs(scratch.root / "ro", "64k");
  if (!tmpfs.mounted || !tmpfs.RemountReadOnly()) {
    GTEST_SKIP() << "needs a read-only tmpfs: " << tmpfs.whyNot;
  }
  config::ConfigRecord record = DefaultConfig(scratch);
  record.NodeListPath = scratch.Path("ro", true);
  ExpectStatusNamesTheStopOfARun(scratch, record,
                                 "Error in NodeList path. Check your configuration file.");
}

// A copy of the built dorvane that another user may run: in the scratch tree, which is opened
// to all for reading.
std::string DorvaneForAnotherUser(const Scratch& scratch) {
  fs::permissions(scratch.root, fs::perms(0755));
  fs::create_directories(scratch.root / "bin");
  const std::string program = scratch.Path("bin/dorvane");
  fs::copy_file(DORVANE_BINARY, program);
  return program;
}

// What the report's user may not read says nothing of the run's user: a NodeListPath below a
// directory it may not search, or the outside index of a trimmed list it may not read, is not
// readable here, not a stop the report would claim for a run.
TEST(Messages, TheStatusReportClaimsNoStopForWhatItCannotSee) {
  if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  const struct {
    const char* what;
    std::string list;        // NodeListPath, below the scratch root
    std::string unreadable;  // what the report cannot read, below the scratch root
    const char* closed;      // what is closed to others, below the scratch root
    fs::perms closedTo;
  } cases[] = {
      {"a directory it may not search", "private/list/", "private/list/", "private",
       fs::perms(0700)},
      {"an outside index it may not read", "list/", "list/NODELIST.i84", "list/NODELIST.i84",
       fs::perms(0600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const std::string program = DorvaneForAnotherUser(scratch);
    config::ConfigRecord record = DefaultConfig(scratch);
    record.NodeListPath = scratch.Path(c.list);
    WriteFile(scratch.Path(c.list + "NODELIST.184"), TrimmedListOfDay("184", ""));
    WriteFile(scratch.Path(c.list + "NODELIST.i84"), std::string("\x01\x00\x03\x00", 4));
    fs::permissions(scratch.root / c.closed, c.closedTo);
    WriteFile(scratch.Path("dorvane.toml"), config::TomlFromRecord(record));
    RunOptions options;
    options.arguments = {"--reuid=65534",
                         "--regid=65534",
                         "--clear-groups",
                         program,
                         "--status",
                         "-c",
                         scratch.Path("dorvane.toml")};
    const RunOutcome status = RunBinary("/usr/bin/setpriv", options);
    EXPECT_EQ(status.exitCode, 1) << status.console;
    EXPECT_TRUE(HasLine(
        status, "   Not readable here: " + scratch.Path(c.unreadable) + " (Permission denied)"))
        << status.console;
    EXPECT_EQ(StopIn(status.consoleLines, "   A run stops here: ", std::string(21, ' ')),
              std::vector<std::string>{});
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
  const std::string program = DorvaneForAnotherUser(scratch);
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
