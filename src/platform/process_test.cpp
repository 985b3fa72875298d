// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/files.h"
#include "support/scratch.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(RunProgram, GivesTheExitCode) {
  EXPECT_EQ(RunProgram("true", {}).exitCode, 0);
  const ProgramResult seven = RunProgram("/bin/sh", {"-c", "exit 7"});
  EXPECT_TRUE(seven.started);
  EXPECT_EQ(seven.exitCode, 7);
}

TEST(RunProgram, AProgramKilledByASignalEndsWith128PlusTheSignal) {
  const ProgramResult killed = RunProgram("sh", {"-c", "kill -TERM $$"});
  EXPECT_TRUE(killed.started);
  EXPECT_EQ(killed.exitCode, 128 + 15);
}

TEST(RunProgram, EachArgumentArrivesWholeAndUnread) {
  // A blank, a quote and a shell character in an argument change nothing of what runs.
  const ProgramResult result = RunProgram(
      "/bin/sh",
      {"-c", "test \"$0\" = 'a b' && test \"$1\" = '$(false);\"x'", "a b", "$(false);\"x"});
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RunProgram, AProgramThatCannotStartSaysWhy) {
  const ProgramResult bare = RunProgram("no-such-program-dorvane", {});
  EXPECT_FALSE(bare.started);
  EXPECT_EQ(bare.startError, ENOENT);
  const ProgramResult path = RunProgram("/nonexistent/dir/prog", {"x"});
  EXPECT_FALSE(path.started);
  EXPECT_EQ(path.startError, ENOENT);
}

TEST(RunProgram, TheConsoleIsFlushedBeforeTheProgramRuns) {
  // The console's pending text is in the transcript before the child writes anything.
  std::string transcript;
  SetConsoleForTest(&transcript, false);
  ConsoleWrite("before ");
  RunProgram("true", {});
  EXPECT_EQ(transcript, "before ");
  SetConsoleForTest(nullptr, false);
}

// A quiet run writes nothing to standard output, and neither do the programs it starts.
TEST(RunProgram, OnAQuietConsoleTheProgramsOutputGoesNowhere) {
  char own[256] = {};
  ASSERT_GT(readlink("/proc/self/fd/1", own, sizeof own - 1), 0);
  const std::string script = "test \"$(readlink /proc/$$/fd/1)\" = \"$0\"";
  SetConsoleQuiet(true);
  const ProgramResult quiet = RunProgram("/bin/sh", {"-c", script, "/dev/null"});
  SetConsoleQuiet(false);
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", script, own}).exitCode, 0);
}

// The end of what a program writes is kept, both streams in the order they came; what a quiet
// console did not show is kept apart. A process the program leaves behind holding its streams
// does not keep the run waiting once the program has ended.
TEST(RunProgramKeepingOutput, KeepsWhatTheProgramWroteAndWaitsOnlyForIt) {
  KeptOutput kept;
  SetConsoleQuiet(true);
  const ProgramResult quiet =
      RunProgramKeepingOutput("/bin/sh", {"-c", "echo out; echo err >&2; exit 4"}, kept);
  SetConsoleQuiet(false);
  EXPECT_EQ(quiet.exitCode, 4);
  EXPECT_EQ(kept.output, "out\nerr\n");
  EXPECT_EQ(kept.unshown, "out\n");

  const std::string longer(kKeptOutput + 10, 'x');
  EXPECT_EQ(RunProgramKeepingOutput("/bin/sh", {"-c", "printf %s \"$0\" >&2", "ab" + longer}, kept)
                .exitCode,
            0);
  EXPECT_EQ(kept.output, longer.substr(0, kKeptOutput));
  EXPECT_EQ(kept.unshown, "");

  const auto start = std::chrono::steady_clock::now();
  const ProgramResult left = RunProgramKeepingOutput("/bin/sh", {"-c", "sleep 30 & echo hi"}, kept);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(left.exitCode, 0);
  EXPECT_EQ(kept.output, "hi\n");
  EXPECT_FALSE(RunProgramKeepingOutput("no-such-program-dorvane", {}, kept).started);
}

TEST(SplitAtBlanks, RunsOfBlanksAreOneSeparator) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"-o -qq", {"-o", "-qq"}},
      {"  fastlst   /c  cfg ", {"fastlst", "/c", "cfg"}},
      {"a\tb", {"a\tb"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitAtBlanks(c.text), c.words) << '"' << c.text << '"';
  }
}

TEST(Environment, EmptyWhenUnset) {
  setenv("DORVANE_TEST_VALUE", "x y", 1);
  EXPECT_EQ(Environment("DORVANE_TEST_VALUE"), "x y");
  unsetenv("DORVANE_TEST_VALUE");
  EXPECT_EQ(Environment("DORVANE_TEST_VALUE"), "");
  // Values are CP437 in the run, as every text it keeps.
  setenv("DORVANE_TEST_VALUE", "/opt/caf\u00E9/bin:/opt/\u0436/bin", 1);
  EXPECT_EQ(Environment("DORVANE_TEST_VALUE"), "/opt/caf\x82/bin:/opt/?/bin");
  unsetenv("DORVANE_TEST_VALUE");
}

using FindAlongPathTest = support::ScratchTest;

TEST_F(FindAlongPathTest, TheNameAloneFirstThenEachDirectoryInOrder) {
  std::filesystem::create_directories(At("one/unzip"));  // a directory is passed over
  std::filesystem::create_directories(At("two"));
  std::filesystem::create_directories(At("three"));
  std::filesystem::create_directories(At("cwd"));
  MakeFile("two/unzip");
  MakeFile("three/unzip");
  const std::string list = At("missing") + ":" + At("one") + ":" + At("two/") + ":" + At("three");
  EXPECT_EQ(FindAlongPath("unzip", list), At("two/unzip"));
  EXPECT_EQ(FindAlongPath("nothing", list), std::nullopt);

  const std::string saved = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(At("cwd").c_str()), 0);
  EXPECT_EQ(FindAlongPath("unzip", list), At("two/unzip"));
  MakeFile("cwd/unzip");
  EXPECT_EQ(FindAlongPath("unzip", list), "./unzip");  // the current directory comes first
  EXPECT_EQ(FindAlongPath("../three/unzip", list), "../three/unzip");
  EXPECT_EQ(FindAlongPath("three/unzip", list), std::nullopt);  // a name with '/' is not searched
  // What a message says of these searches.
  EXPECT_EQ(PlacesFindAlongPathLooks("nothing", list),
            At("cwd/nothing") + ", then each directory of " + list);
  EXPECT_EQ(PlacesFindAlongPathLooks("nothing", ""),
            At("cwd/nothing") + ", and no directory list to search");
  EXPECT_EQ(PlacesFindAlongPathLooks("three\\unzip", list), At("cwd/three/unzip"));
  fs::remove(At("cwd/unzip"));
  EXPECT_EQ(FindAlongPath("unzip", At("missing") + "::"), std::nullopt);
  MakeFile("cwd/Unzip");  // found in any case, under its name on disk
  EXPECT_EQ(FindAlongPath("unzip", At("missing")), "./Unzip");
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

// What posix_spawnp itself starts for `program` with the environment's PATH: the exit code of
// the file it started, or nothing when it started none.
std::optional<int> ExitCodeOfSpawnp(const std::string& program,
                                    const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WEXITSTATUS(status);
}

// A started program is the file FindProgram finds, which dorvane-cfg check asks too; for every
// PATH and tree that is the file posix_spawnp would start. Each file of the name exits with its
// own code, so the code tells which ran.
TEST_F(FindAlongPathTest, AProgramIsTheFileThatPosixSpawnpStarts) {
  fs::create_directories(At("one/prog"));  // a directory is passed over
  fs::create_directories(At("cwd"));
  const auto program = [&](const std::string& name, int code, fs::perms mode) {
    MakeFile(name, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    fs::permissions(At(name), mode);
  };
  const fs::perms runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  program("two/prog", 12, fs::perms::owner_read | fs::perms::owner_write);  // not executable
  program("three/prog", 13, runnable);
  program("four/prog", 14, runnable);
  program("cwd/prog", 20, runnable);
  const std::string list =
      At("missing") + ":" + At("one") + ":" + At("two") + ":" + At("three") + ":" + At("four");
  struct Case {
    const char* what;
    std::optional<std::string> path;  // PATH; nothing: unset
    std::string program;
    std::optional<std::string> found;
    int exitCode = 0;
  };
  const Case cases[] = {
      {"the first file it may execute", list, "prog", At("three/prog"), 13},
      {"an empty PATH is the current directory", "", "prog", "./prog", 20},
      {"an empty entry is the current directory", At("missing") + ":", "prog", "./prog", 20},
      {"a relative entry", "../four", "prog", "../four/prog", 14},
      {"the name's case as written", At("three"), "PROG", std::nullopt},
      {"only a file it may not execute", At("two"), "prog", std::nullopt},
      {"an unset PATH is not the current directory", std::nullopt, "prog", std::nullopt},
      {"an unset PATH is the C library's", std::nullopt, "sh", "/bin/sh", 7},
      {"a name with a directory as it stands", At("four"), "../three/prog", "../three/prog", 13},
      {"a name with a directory that is missing", list, "./nothing", std::nullopt},
  };
  const std::optional<std::string> saved = EnvironmentIfSet("PATH");
  const std::string savedDirectory = fs::current_path().string();
  ASSERT_EQ(chdir(At("cwd").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.path) {
      setenv("PATH", c.path->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    EXPECT_EQ(EnvironmentIfSet("PATH"), c.path);
    EXPECT_EQ(FindProgram(c.program, ProgramSearchPath(c.path)), c.found);
    const std::vector<std::string> arguments{"-c", "exit 7"};
    const ProgramResult result = RunProgram(c.program, arguments);
    EXPECT_EQ(result.started, c.found.has_value());
    if (c.found) {
      EXPECT_EQ(result.exitCode, c.exitCode);
    }
    const std::optional<int> spawnp = ExitCodeOfSpawnp(c.program, arguments);
    EXPECT_EQ(spawnp, c.found ? std::optional(c.exitCode) : std::nullopt);
  }
  ASSERT_EQ(chdir(savedDirectory.c_str()), 0);
  if (saved) {
    setenv("PATH", saved->c_str(), 1);
  }
}

// The program and its arguments are CP437 in the run and UTF-8 for the program.
TEST(RunProgram, ArgumentsReachTheProgramInUtf8) {
  const support::Scratch scratch;
  const std::string out = scratch.Path("out");
  const ProgramResult result =
      RunProgram("/bin/sh", {"-c", "printf %s \"$0\" >" + out, "nl\x82\xCE"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(support::ReadFile(out), "nl\u00E9\u256C");
}

}  // namespace
}  // namespace platform
