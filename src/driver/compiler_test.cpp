// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/compiler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "state/run.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace driver {
namespace {

// Checks how a compiler command is split into a program and arguments, and what running it does to
// the run. The table test calls ChooseCompilerLaunch alone and starts nothing. The fixture tests
// call RunCompiler with real child processes and judge the result by a marker file the child
// writes, the captured console text and the stop code.
struct LaunchCase {
  const char* command;
  const char* program;  // "" for the command processor
  std::vector<std::string> arguments;
};

TEST(ChooseCompilerLaunchTest, ProgramFilesStartDirectlyEverythingElseThroughTheShell) {
  // Directly started commands are split at runs of spaces, so "  -a   -b " gives "-a" and "-b";
  // shell commands stay one untouched string after "-c". The extension matches as .EXE or .com
  // here, but mixed-case .Exe goes to the shell.
  const std::array<LaunchCase, 7> cases{{
      {.command = "NLCOMP.EXE /Q", .program = "NLCOMP.EXE", .arguments = {"/Q"}},
      {.command = "NLCOMP.EXE", .program = "NLCOMP.EXE", .arguments = {}},
      {.command = "nlcomp.com  -a   -b ", .program = "nlcomp.com", .arguments = {"-a", "-b"}},
      {.command = "  NLCOMP.EXE /Q", .program = "NLCOMP.EXE", .arguments = {"/Q"}},
      {.command = "nlcomp -q", .program = "", .arguments = {"-c", "nlcomp -q"}},
      {.command = "NLCOMP.Exe /Q", .program = "", .arguments = {"-c", "NLCOMP.Exe /Q"}},
      {.command = "   ", .program = "", .arguments = {"-c", "   "}},
  }};
  for (const std::string comspec : {"", "/usr/bin/dash"}) {
    for (const LaunchCase& c : cases) {
      SCOPED_TRACE(std::string(c.command) + (comspec.empty() ? "" : " with COMSPEC"));
      const CompilerLaunch launch = ChooseCompilerLaunch(c.command, comspec);
      const bool processor = std::string(c.program).empty();
      EXPECT_EQ(launch.throughCommandProcessor, processor);
      EXPECT_EQ(launch.program, processor ? (comspec.empty() ? "/bin/sh" : comspec) : c.program);
      EXPECT_EQ(launch.arguments, c.arguments);
    }
  }
}

class RunCompilerTest : public support::ScratchTest {
 protected:
  // The update flag makes a compile owed; without it RunCompiler would return before looking at
  // the command.
  void SetUp() override {
    marker_ = At("ran");
    run_.nodeListUpdated = true;
    platform::SetConsoleForTest(&console_, false);
  }
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }
  // The exit code of the stop RunCompiler raised, or -1 when it returned.
  int Compile() {
    return support::StopCode([&] { RunCompiler(run_); });
  }

  std::string marker_;
  state::Run run_;
  std::string console_;
};

TEST_F(RunCompilerTest, RunsThroughTheShellWithItsArguments) {
  // With "-c" and no further operands the shell puts its own name in $0, so the marker shows which
  // shell ran. Its word splitting reduces the two spaces to one. COMSPEC must be unset or empty
  // here.
  run_.config.CompilerCommand = "echo $0 one  two >" + marker_;
  EXPECT_EQ(Compile(), -1);
  EXPECT_EQ(console_, "Executing NodeList compiler ...\n");
  ASSERT_TRUE(std::filesystem::exists(marker_));
  EXPECT_EQ(support::ReadFile(marker_), "/bin/sh one two\n");
}

// The command processor is the one COMSPEC names, as a run finds it in its environment.
TEST_F(RunCompilerTest, RunsThroughTheCommandProcessorOfComspec) {
  support::WriteFile(At("processor"), "#!/bin/sh\necho \"$0 $*\" >" + marker_ + "\n");
  std::filesystem::permissions(At("processor"), std::filesystem::perms::owner_all);
  ::setenv("COMSPEC", At("processor").c_str(), 1);
  run_.config.CompilerCommand = "nlcomp -q";
  EXPECT_EQ(Compile(), -1);
  ::unsetenv("COMSPEC");
  EXPECT_EQ(support::ReadFile(marker_), At("processor") + " -c nlcomp -q\n");
}

TEST_F(RunCompilerTest, NothingRunsWithoutAnUpdateOrACommand) {
  run_.config.CompilerCommand = "touch " + marker_;
  run_.nodeListUpdated = false;
  EXPECT_EQ(Compile(), -1);
  run_.nodeListUpdated = true;
  // A blank command counts as no compiler, although ChooseCompilerLaunch would hand it to the
  // shell.
  run_.config.CompilerCommand = "   ";
  EXPECT_EQ(Compile(), -1);
  run_.config.CompilerCommand = "";
  EXPECT_EQ(Compile(), -1);
  EXPECT_EQ(console_, "");
  EXPECT_FALSE(std::filesystem::exists(marker_));
}

TEST_F(RunCompilerTest, NonZeroExitCodeIsASwappingError) {
  run_.config.CompilerCommand = "exit 3";
  EXPECT_EQ(Compile(), 1);
  EXPECT_NE(console_.find("? FATAL ERROR: Swapping error 3.\n"), std::string::npos);
  console_.clear();
  // The shell itself starts and exits with 127 for an unknown command, so this is a failed compile
  // and stops the run with code 1.
  run_.config.CompilerCommand = "nosuchcompiler -q";
  EXPECT_EQ(Compile(), 1);
  EXPECT_NE(console_.find("? FATAL ERROR: Swapping error 127.\n"), std::string::npos);
}

TEST_F(RunCompilerTest, ProgramThatCannotStartIsAWarningNotAStop) {
  // The .EXE name bypasses the shell, so the start itself fails and no exit code exists to report.
  run_.config.CompilerCommand = "NOSUCH.EXE /Q";
  EXPECT_EQ(Compile(), -1);
  EXPECT_NE(console_.find("Can't start NodeList compiler: NOSUCH.EXE /Q"), std::string::npos);
  EXPECT_TRUE(run_.log.warningFlag);
}

}  // namespace
}  // namespace driver
