// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile input to the built programs beyond the directories of a run: a configuration nested
// deeper than a parser can take, and what dorvane-cfg build finds at the name of the record it
// writes.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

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

}  // namespace
}  // namespace e2e
