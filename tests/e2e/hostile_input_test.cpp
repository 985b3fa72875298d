// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile and unusual input to the built programs: a configuration nested deeper than a parser
// can take, what dorvane-cfg build finds at the name of the record it writes, and a catch-up
// whose NodeDiffs differ only where a packed form has its letter.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"
#include "support/peers.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

RunOutcome RunCfg(const Scratch& scratch, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.arguments = arguments;
  options.workingDirectory = scratch.Path();
  options.separateErrors = true;
  return RunBinary(DORVANE_CFG_BINARY, options);
}

// dorvane-cfg build writes its record over a regular file or a free name only: a device or a
// FIFO stays what it is (as root, a record built onto /dev/null would replace the device), and
// a link stays a link, its target unchanged, also where the name is taken in another case.
TEST(HostileInput, BuildWritesOnlyOverARegularFile) {
  {
    // A regular file is replaced, and a free name taken: the record is written.
    Scratch scratch;
    WriteFile(scratch.Path("dorvane.toml"), "SectionCount = 0\n");
    WriteFile(scratch.Path("old.cfg"), "an older record");
    for (const char* name : {"old.cfg", "new.cfg"}) {
      const RunOutcome outcome =
          RunCfg(scratch, {"build", scratch.Path("dorvane.toml"), scratch.Path(name)});
      EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
      EXPECT_EQ(ReadFile(scratch.Path(name)).size(), 7399u);
    }
  }
  struct Case {
    const char* what;
    std::string name;  // of the record, in "out"
    std::string refusal;
  };
  // The device comes last: without root there is none to make, and the test skips it.
  const std::vector<Case> cases = {
      {"FIFO", "fifo.cfg", "it is a FIFO, not a regular file"},
      {"link", "link.cfg",
       "it is a symbolic link, not a regular file (name the file it points at)"},
      {"FIFO in another case", "other.cfg",
       "OTHER.CFG, the same name in another case, is a FIFO, not a regular file"},
      {"character device", "null.cfg", "it is a character device, not a regular file"},
  };
  ::testing::Test::RecordProperty("cases", static_cast<int>(cases.size()) + 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    WriteFile(scratch.Path("dorvane.toml"), "SectionCount = 0\n");
    fs::create_directories(scratch.root / "out");
    WriteFile(scratch.Path("target.cfg"), "the record the link points at");
    const std::string out = scratch.Path("out/" + c.name);
    if (c.name == "null.cfg") {
      // The null device's numbers: written to, it would swallow the record.
      if (mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device node needs root";
      }
    } else if (c.name == "link.cfg") {
      fs::create_symlink(scratch.Path("target.cfg"), out);
    } else {
      ASSERT_EQ(
          mkfifo(scratch.Path(c.name == "fifo.cfg" ? "out/fifo.cfg" : "out/OTHER.CFG").c_str(),
                 0600),
          0);
    }
    const TreeState before = StateOf(scratch.root);

    const RunOutcome outcome = RunCfg(scratch, {"build", scratch.Path("dorvane.toml"), out});

    EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
    EXPECT_NE(outcome.errors.find("dorvane-cfg: cannot write " + out + ": "), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.refusal), std::string::npos) << outcome.errors;
    EXPECT_EQ(StateOf(scratch.root), before);
    struct stat info {};
    ASSERT_EQ(lstat(out.c_str(), &info) == 0, c.name != "other.cfg");
    if (c.name == "null.cfg") {
      EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
  }
}

// A dotted key or a table header of 300,000 parts is no configuration: dorvane, its status
// report and both commands of dorvane-cfg that read TOML refuse it with the reason, where the
// parser's recursion would overflow the stack.
TEST(HostileInput, DeeplyNestedTomlIsRefusedByEveryProgram) {
  std::string parts = "a";
  for (int i = 1; i < 300000; ++i) {
    parts += ".a";
  }
  struct Case {
    const char* what;
    std::string toml;
    std::string column;
  };
  const std::vector<Case> cases = {
      {"dotted key", "SysopName = \"x\"\n" + parts + " = 1\n", "1"},
      {"table header", "SysopName = \"x\"\n[" + parts + "]\n", "2"},
  };
  ::testing::Test::RecordProperty("cases", static_cast<int>(cases.size()) * 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const std::string toml = scratch.Path("deep.toml");
    WriteFile(toml, c.toml);
    const std::string reason = toml + ":2:" + c.column +
                               ": nested 300000 levels deep: a configuration has two levels, and "
                               "no more than 16 are read";
    for (const char* option : {"--quiet", "--status"}) {
      RunOptions options;
      options.arguments = {option, "--config=" + toml};
      options.workingDirectory = scratch.Path();
      options.separateErrors = true;
      const RunOutcome outcome = RunBinary(DORVANE_BINARY, options);
      EXPECT_EQ(outcome.exitCode, 100) << option << "\n" << outcome.errors;
      EXPECT_NE((outcome.console + outcome.errors)
                    .find("? FATAL ERROR: Configuration file corrupt.\n" + reason + "\n"),
                std::string::npos)
          << option << "\n"
          << outcome.console << outcome.errors;
    }
    const RunOutcome built = RunCfg(scratch, {"build", toml, scratch.Path("dorvane.cfg")});
    EXPECT_EQ(built.exitCode, 1) << built.errors;
    EXPECT_NE(built.errors.find(reason + "\n"), std::string::npos) << built.errors;
    EXPECT_FALSE(fs::exists(scratch.Path("dorvane.cfg")));
    const RunOutcome checked = RunCfg(scratch, {"check", toml});
    EXPECT_EQ(checked.exitCode, 1) << checked.errors;
    EXPECT_NE((checked.console + checked.errors).find(reason), std::string::npos)
        << checked.console << checked.errors;
  }
}

// What the log says of each pass: the NodeDiff it took, and how many tickets it erased and
// moves it made after.
struct PassLog {
  std::string nodeDiff;
  int ticketsErased = 0;
  int moves = 0;
  friend bool operator==(const PassLog&, const PassLog&) = default;
};

void PrintTo(const PassLog& pass, std::ostream* out) {
  *out << pass.nodeDiff << ": " << pass.ticketsErased << " tickets, " << pass.moves << " moves";
}

std::vector<PassLog> PassesOf(const std::vector<std::string>& log) {
  std::vector<PassLog> passes;
  for (const std::string& line : log) {
    if (line.find("Current NodeDiff") != std::string::npos) {
      passes.push_back({line.substr(line.size() - 12)});
    } else if (!passes.empty() && line.ends_with("  Tic deleted.")) {
      ++passes.back().ticketsErased;
    } else if (!passes.empty() && line.ends_with("  NodeDiff moved.")) {
      ++passes.back().moves;
    }
  }
  return passes;
}

// A run catching up from NODELIST.332 of the leap year 2024 to day 239 of 2025: 39 weekly
// NodeDiffs wait, each with its ticket. NODEDIFF.339 and NODEDIFF.239 differ only in the first
// digit of the extension, where a packed form has its letter: each is applied in its own pass,
// and moved and its ticket erased only after it, so the chain runs to its end.
TEST(HostileInput, CatchingUpAcrossAHundredDaysTakesEachNodeDiffInItsOwnPass) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteNodeList = true;
  record.DeleteTicFiles = true;
  record.MoveDiffPath = scratch.Path("move", true);
  fs::create_directories(scratch.root / "move");
  testgen::NodeListText list = testgen::GenerateNodeList(23, 60, 2024, 332);
  WriteFile(scratch.Path("list/NODELIST.332"), testgen::FileBytes(list.lines, true));
  std::vector<PassLog> expected;
  std::map<std::string, std::string> arrived;
  for (std::uint32_t week = 1; week <= 39; ++week) {
    const testgen::WeeklyStep step = testgen::NextWeek(list, 100 + week, 2);
    const std::string name = "NODEDIFF." + testgen::DayExtension(step.next.dayNumber);
    arrived[name] = testgen::FileBytes(step.diff);
    WriteFile(scratch.Path("in/" + name), arrived[name]);
    WriteFile(scratch.Path("in/week" + std::to_string(week) + ".tic"),
              "Area NODEDIFF\r\nFile " + name + "\r\n");
    expected.push_back({name, 1, 1});
    list = step.next;
  }
  ASSERT_EQ(list.year, 2025);
  ASSERT_EQ(expected.back().nodeDiff, "NODEDIFF.239");

  ::testing::Test::RecordProperty("cases", static_cast<int>(expected.size()));
  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(CountLines(outcome, kSuccess), 39) << outcome.console;
  EXPECT_EQ(PassesOf(MaskedLog(scratch.Path("dorvane.log"))), expected);
  EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.239"});
  EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.239")) == testgen::FileBytes(list.lines))
      << "the last list differs";
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{});
  for (const auto& [name, bytes] : arrived) {
    EXPECT_TRUE(ReadFile(scratch.Path("move/" + name)) == bytes) << name;
  }
}

// The bytes that the traced processes read from `file`, from an strace of read calls with
// their descriptors' paths (-y): "read(3</path/file>, ""..., 128) = 128".
std::uint64_t BytesReadFrom(const std::string& trace, const std::string& file) {
  std::uint64_t total = 0;
  std::istringstream lines(trace);
  const std::string named = "<" + file + ">";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t result = line.rfind(") = ");
    if (line.find("read(") != std::string::npos && line.find(named) != std::string::npos &&
        result != std::string::npos) {
      total += std::stoull(line.substr(result + 4));
    }
  }
  return total;
}

// A 1 GiB file without a CR (sparse: it takes no room) where a list or a NodeDiff is looked
// for, in NodeListPath or in NodeDiffPath: the run and the status report look at its first
// 64 KiB for the end of its header line, not at the whole file, and tell what they found.
TEST(HostileInput, AHeaderWithoutALineEndIsLookedForInTheFirst64KiBOnly) {
  const std::optional<std::string> strace = support::FindPeer("strace");
  if (!strace) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  struct Case {
    const char* what;
    std::string file;
    bool pairByHeader;
    int runCode;
    std::string runLine;
    int statusCode;
  };
  const std::vector<Case> cases = {
      {"a list", "list/NODELIST.050", false, 1,
       "? FATAL ERROR: NODELIST.050 have wrong file extension or damaged data.", 1},
      {"the next NodeDiff", "in/NODEDIFF.052", false, 0, kNoDiff, 1},
      {"a NodeDiff weeks on, paired by header", "in/NODEDIFF.059", true, 0, kNoDiff, 1},
  };
  ::testing::Test::RecordProperty("cases", static_cast<int>(cases.size()) * 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    record.PairByHeader = c.pairByHeader;
    const Week week = WriteCurrentList(scratch);
    const std::string endless = scratch.Path(c.file);
    WriteFile(endless, ";A FidoNet Nodelist for Friday, February 21, 1997 -- Day number 052 ");
    fs::resize_file(endless, std::uintmax_t{1} << 30);
    WriteConfig(record, scratch.Path("dorvane.cfg"));
    for (const bool status : {false, true}) {
      SCOPED_TRACE(status ? "--status" : "run");
      const std::string trace = scratch.Path("trace.txt");
      std::vector<std::string> arguments{*strace,        "-f",
                                         "-qq",          "-y",
                                         "-s",           "0",
                                         "-e",           "trace=read",
                                         "-E",           "ASAN_OPTIONS=detect_leaks=0",
                                         "-o",           trace,
                                         DORVANE_BINARY, "/C" + scratch.Path("dorvane.cfg")};
      if (status) {
        arguments.push_back("--status");
      }
      const std::optional<int> code = support::RunPeer(arguments, scratch.Path("console.out"));
      const std::string console = ReadFile(scratch.Path("console.out"));
      ASSERT_TRUE(code.has_value());
      EXPECT_EQ(*code, status ? c.statusCode : c.runCode) << console;
      if (!status) {
        EXPECT_NE(console.find(c.runLine), std::string::npos) << console;
      }
      const std::uint64_t read = BytesReadFrom(ReadFile(trace), endless);
      EXPECT_GT(read, 0u) << "the file was not looked at";
      EXPECT_LE(read, 4u * 64 * 1024) << console;
      fs::remove(trace);
    }
    EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")),
              testgen::FileBytes(week.list.lines, true));
  }
}

}  // namespace
}  // namespace e2e
