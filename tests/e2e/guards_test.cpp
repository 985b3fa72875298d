// SPDX-License-Identifier: GPL-2.0-or-later
// The run's guards through the built dorvane: the busy flag against a second copy, the wait
// for frozen mailers, and the NodeList compiler started after an update.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apply/crc.h"
#include "config/toml.h"
#include "harness.h"
#include "support/peers.h"
#include "texts.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

const std::string kRefusal = "Other copy of Dorvane working now. Program aborted.";
const std::string kFreezing =
    "Freezing mailer(s). Wait few seconds or press any key to stop waiting ... ";

// A dorvane started in the background, its console written to a file, so that a test can
// watch it wait, signal it and start a second copy beside it.
struct Background {
  pid_t pid = -1;
  std::string consoleFile;
  int exitCode = -1;

  // Started at once, or, with a `barrier` (a pipe), forked at once but started only when the
  // pipe's writing end closes: copies waiting at one barrier are released in the same instant.
  // `wrapper` (a command and its options) runs dorvane under another program.
  Background(const Scratch& scratch, const std::string& name, const int* barrier = nullptr,
             const std::vector<std::string>& wrapper = {}) {
    consoleFile = scratch.Path(name + ".out");
    if (barrier != nullptr) {
      StartAtBarrier(scratch, barrier, wrapper);
      return;
    }
    pid = StartDorvane(scratch, consoleFile);
  }
  void StartAtBarrier(const Scratch& scratch, const int* barrier,
                      std::vector<std::string> command) {
    command.push_back(DORVANE_BINARY);
    command.push_back("/C" + scratch.Path("dorvane.cfg"));
    const std::string directory = scratch.Path();
    std::vector<char*> argv;
    for (std::string& word : command) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int console = open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      close(barrier[1]);
      char byte;
      while (read(barrier[0], &byte, 1) > 0) {
      }
      const int input = open("/dev/null", O_RDONLY);
      dup2(input, 0);
      dup2(console, 1);
      dup2(console, 2);
      if (chdir(directory.c_str()) == 0) {
        execve(argv[0], argv.data(), environ);
      }
      _exit(127);
    }
    close(console);
  }
  ~Background() {
    if (pid > 0 && exitCode < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string Console() const { return ReadFile(consoleFile); }
  bool Finished() {
    if (exitCode >= 0) {
      return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
      return false;
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  bool WaitForText(const std::string& text) const {
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
      if (Console().find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  int Wait() {
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
      if (Finished()) {
        return exitCode;
      }
    }
    ADD_FAILURE() << "dorvane did not end: " << Console();
    return -1;
  }
};

// A record for the guard tests: no sections unless a test adds its lists, and the freeze
// semaphores in the flag directory.
config::ConfigRecord GuardConfig(const Scratch& scratch) {
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionCount = 0;
  record.FreezeSemaphore = "dorvane.frz";
  record.FrozenPattern = "*.fzn";
  return record;
}

std::string FlagFile(const Scratch& scratch) {
  return scratch.Path("flags/dorvane.bsy");
}

void Touch(const std::string& path) {
  WriteFile(path, "");
}

void SetAgeHours(const std::string& path, int hours) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

TEST(BusyFlag, FreshFlagRefusesTheRunAndStays) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.UseBusyFlag = true;
  record.MailerCount = 1;  // a refused run neither freezes nor releases the other's freeze
  Touch(FlagFile(scratch));
  Touch(scratch.Path("flags/dorvane.frz"));
  SetAgeHours(FlagFile(scratch), 2);
  const fs::file_time_type flagTime = fs::last_write_time(FlagFile(scratch));

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 255);
  const std::vector<std::string> expected{kBanner, outcome.consoleLines.at(1), "", kRefusal, "",
                                          kThanks};
  EXPECT_EQ(outcome.consoleLines, expected);
  EXPECT_TRUE(fs::exists(FlagFile(scratch)));
  EXPECT_EQ(fs::last_write_time(FlagFile(scratch)), flagTime);
  EXPECT_TRUE(fs::exists(scratch.Path("flags/dorvane.frz")));
  EXPECT_EQ(MaskedLog(scratch.Path("dorvane.log")).back(), "! hh:mm:ss  " + kRefusal);
}

TEST(BusyFlag, StaleFlagIsClearedWithAWarning) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.UseBusyFlag = true;
  Touch(FlagFile(scratch));
  SetAgeHours(FlagFile(scratch), 5);

  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(
      HasLine(outcome, "! WARNING: Seems like Dorvane on other line hang. Busy flag cleared."))
      << outcome.console;
  EXPECT_FALSE(HasLine(outcome, kRefusal));
  // The flag this run created is gone at its end.
  EXPECT_FALSE(fs::exists(FlagFile(scratch)));
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_EQ(log.back(), "! hh:mm:ss  Seems like Dorvane on other line hang. Busy flag cleared.");
}

TEST(BusyFlag, SwitchedOffLeavesAnotherCopysFlagAlone) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  Touch(FlagFile(scratch));
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(fs::exists(FlagFile(scratch)));
}

TEST(BusyFlag, MissingFlagPathIsAFatalCreateError) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.UseBusyFlag = true;
  record.FlagPath = scratch.Path("gone", true);
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 3);
  // The fatal message is followed by the file it was about and the system's reason, on the
  // console and in the log.
  const std::string fileLine =
      "File: " + scratch.Path("gone/dorvane.lck") + " (No such file or directory)";
  const std::vector<std::string>& lines = outcome.consoleLines;
  const auto fatal =
      std::find(lines.begin(), lines.end(), "? FATAL ERROR: Path not found. On: Create busy flag.");
  ASSERT_NE(fatal, lines.end()) << outcome.console;
  ASSERT_NE(fatal + 1, lines.end());
  EXPECT_EQ(fatal[1], fileLine);
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "? hh:mm:ss  Path not found. On: Create busy flag.");
  EXPECT_EQ(log.back(), "  hh:mm:ss  " + fileLine);
}

// Both copies hold the same configuration; the one that gets the flag waits for a frozen
// mailer, so it is certainly still working when the other one looks.
TEST(BusyFlag, OfTwoCopiesStartedTogetherExactlyOneRuns) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.UseBusyFlag = true;
  record.MailerCount = 1;
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Background first(scratch, "first");
    Background second(scratch, "second");
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(second.pid, 0);
    // The refused copy ends by itself; the working one stays in the freeze wait.
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         !first.Finished() && !second.Finished() && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(10ms);
    }
    Background& refused = first.Finished() ? first : second;
    Background& working = first.Finished() ? second : first;
    ASSERT_TRUE(refused.Finished());
    EXPECT_EQ(refused.exitCode, 255) << refused.Console();
    EXPECT_NE(refused.Console().find(kRefusal), std::string::npos);
    ASSERT_TRUE(working.WaitForText(kFreezing)) << working.Console();
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(working.Finished()) << working.Console();
    EXPECT_TRUE(fs::exists(FlagFile(scratch)));
    EXPECT_TRUE(fs::exists(scratch.Path("flags/dorvane.frz")));

    Touch(scratch.Path("flags/mailer.fzn"));
    EXPECT_EQ(working.Wait(), 0) << working.Console();
    EXPECT_NE(working.Console().find(kFreezing + "Done."), std::string::npos);
    EXPECT_EQ(working.Console().find(kRefusal), std::string::npos);
    EXPECT_FALSE(fs::exists(FlagFile(scratch)));
    EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.frz")));
    fs::remove(scratch.Path("flags/mailer.fzn"));
  }
}

// The parent process id of a running process, from /proc; 0 when it cannot be read.
int ParentOf(int pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("PPid:")) {
      return std::atoi(line.c_str() + 5);
    }
  }
  return 0;
}

// Two copies released from one barrier onto a flag that is stale (by its age, or because its
// owner is gone): the check, the erase and the creation are one step under the lock, so exactly
// one copy works and its flag names it, round after round. Under strace each copy's look at the
// flag is slowed by a tenth of a second, as a loaded machine may slow it: without the lock both
// copies would find the stale flag, and the later one's erase would remove the earlier one's
// new flag.
TEST(BusyFlag, OfTwoCopiesReleasedTogetherOnAStaleFlagExactlyOneWorks) {
  Scratch scratch;
  std::vector<std::string> slowLook;
  if (const std::optional<std::string> strace = support::FindPeer("strace")) {
    // LeakSanitizer cannot work in a traced process; a sanitized build's leaks show elsewhere.
    slowLook = {*strace, "-qq",          "-E", "ASAN_OPTIONS=detect_leaks=0",
                "-o",    "/dev/null",    "-P", FlagFile(scratch),
                "-e",    "trace=%%stat", "-e", "inject=%%stat:delay_exit=100000:when=1"};
  }
  config::ConfigRecord record = GuardConfig(scratch);
  record.UseBusyFlag = true;
  record.MailerCount = 1;
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  pid_t gone = fork();
  if (gone == 0) {
    _exit(0);
  }
  waitpid(gone, nullptr, 0);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  for (int round = 1; round <= 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 2 == 0) {
      Touch(FlagFile(scratch));
      SetAgeHours(FlagFile(scratch), 5);
    } else {
      WriteFile(FlagFile(scratch), std::to_string(gone) + " " + host + "\n");
    }
    int barrier[2];
    ASSERT_EQ(pipe2(barrier, O_CLOEXEC), 0);
    Background first(scratch, "first", barrier, slowLook);
    Background second(scratch, "second", barrier, slowLook);
    close(barrier[0]);
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(second.pid, 0);
    close(barrier[1]);
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !first.Finished() && !second.Finished() && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(2ms);
    }
    Background& refused = first.Finished() ? first : second;
    Background& working = first.Finished() ? second : first;
    ASSERT_TRUE(refused.Finished()) << "neither copy was refused";
    EXPECT_EQ(refused.exitCode, 255) << refused.Console();
    EXPECT_NE(refused.Console().find(kRefusal), std::string::npos);
    ASSERT_TRUE(working.WaitForText(kFreezing)) << working.Console();
    EXPECT_FALSE(working.Finished()) << working.Console();
    EXPECT_NE(working.Console().find("Seems like Dorvane on other line hang. Busy flag cleared."),
              std::string::npos)
        << working.Console();
    // The flag names the working copy: dorvane itself, or the child strace started.
    const std::string line = ReadFile(FlagFile(scratch));
    const int owner = std::atoi(line.c_str());
    EXPECT_TRUE(owner == working.pid || ParentOf(owner) == working.pid) << line;
    EXPECT_EQ(line, std::to_string(owner) + " " + host + "\n");

    Touch(scratch.Path("flags/mailer.fzn"));
    EXPECT_EQ(working.Wait(), 0) << working.Console();
    EXPECT_FALSE(fs::exists(FlagFile(scratch)));
    fs::remove(scratch.Path("flags/mailer.fzn"));
    if (HasFailure()) {
      break;
    }
  }
  RecordProperty("cases", 50);
}

TEST(Freeze, AnswersAlreadyPresentEndTheWaitAtOnce) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.MailerCount = 2;
  Touch(scratch.Path("flags/binkd.fzn"));
  Touch(scratch.Path("flags/OTHER.FZN"));
  Touch(scratch.Path("flags/dorvane.frz"));  // left by a crashed run: replaced
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(HasLine(outcome, kFreezing + "Done.")) << outcome.console;
  EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.frz")));
  EXPECT_TRUE(fs::exists(scratch.Path("flags/binkd.fzn")));
  // Nothing of the freeze reaches the log.
  EXPECT_EQ(MaskedLog(scratch.Path("dorvane.log")).size(), 2u);
}

// A freeze request that cannot be deleted at the end keeps the mailers frozen: the run says so,
// with the file and the reason. strace makes its erase fail.
TEST(Freeze, ARequestThatCannotBeDeletedIsSaid) {
  const std::optional<std::string> strace = support::FindPeer("strace");
  if (!strace) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.MailerCount = 1;
  Touch(scratch.Path("flags/binkd.fzn"));
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  const std::string request = scratch.Path("flags/dorvane.frz");
  // The first unlink is the request's creation making room; the second its deletion.
  const std::optional<int> traced =
      RunTraced(*strace, scratch,
                {"-o", "/dev/null", "-P", request, "-e", "trace=unlink", "-e",
                 "inject=unlink:error=EACCES:when=2"});
  EXPECT_EQ(traced, 0);
  const std::string console = ReadFile(scratch.Path("console.out"));
  EXPECT_NE(console.find("! WARNING: Semaphore file not deleted: the mailers stay frozen.\nFile: " +
                         request + " (Permission denied)\n"),
            std::string::npos)
      << console;
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "! hh:mm:ss  Semaphore file not deleted: the mailers stay frozen."),
            log.end());
}

TEST(Freeze, StopRequestEndsTheWait) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Scratch scratch;
    config::ConfigRecord record = GuardConfig(scratch);
    record.MailerCount = 1;
    WriteConfig(record, scratch.Path("dorvane.cfg"));
    Background run(scratch, "run");
    ASSERT_TRUE(run.WaitForText(kFreezing)) << run.Console();
    EXPECT_TRUE(fs::exists(scratch.Path("flags/dorvane.frz")));
    kill(run.pid, signal);
    // Without an application the pending break is never examined again: a normal end.
    EXPECT_EQ(run.Wait(), 0) << run.Console();
    EXPECT_NE(run.Console().find(kFreezing + "Stop.\n"), std::string::npos) << run.Console();
    EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.frz")));
  }
}

// A key typed when the wait for the frozen mailers begins.
TerminalOptions KeyOnFreezing() {
  TerminalOptions options;
  options.waitFor = kFreezing;
  options.keys = "x";
  return options;
}

TEST(Freeze, KeyOnTheTerminalEndsTheWait) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.MailerCount = 1;
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  std::string console;
  EXPECT_EQ(RunOnTerminal(scratch, KeyOnFreezing(), console), 0) << console;
  EXPECT_NE(console.find(kFreezing + "Stop."), std::string::npos) << console;
  EXPECT_NE(console.find(kThanks), std::string::npos);
  EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.frz")));
}

TEST(Freeze, RequestThatCannotBeCreatedIsFatal) {
  Scratch scratch;
  Touch(scratch.Path("plain"));
  for (const std::string& flagPath : {scratch.Path("missing", true), scratch.Path("plain", true)}) {
    SCOPED_TRACE(flagPath);
    config::ConfigRecord record = GuardConfig(scratch);
    record.MailerCount = 1;
    record.FlagPath = flagPath;
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(HasLine(outcome, kFreezing)) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Error creating a semaphore file."));
    EXPECT_EQ(MaskedLog(scratch.Path("dorvane.log")).back(),
              "? hh:mm:ss  Error creating a semaphore file.");
    fs::remove(scratch.Path("dorvane.log"));
  }
}

// A run that stops before its busy-flag check may stand beside a working copy, whose freeze
// it must not lift; once past the check it deletes a semaphore left by a crashed run.
TEST(Freeze, RunStoppedBeforeTheGuardLeavesTheSemaphore) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.LogFile = scratch.Path("nowhere/run.log");
  Touch(scratch.Path("flags/dorvane.frz"));
  const RunOutcome refused = RunDorvane(scratch, record);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(HasLine(refused, "? FATAL ERROR: Can't open log file.")) << refused.console;
  EXPECT_TRUE(fs::exists(scratch.Path("flags/dorvane.frz")));

  const RunOutcome guarded = RunDorvane(scratch, GuardConfig(scratch));
  EXPECT_EQ(guarded.exitCode, 0) << guarded.console;
  EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.frz")));
}

TEST(Compiler, NotStartedWhenNoListWasUpdated) {
  Scratch scratch;
  config::ConfigRecord record = GuardConfig(scratch);
  record.CompilerCommand = "touch ran";
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_FALSE(HasLine(outcome, "Executing NodeList compiler ...")) << outcome.console;
  EXPECT_FALSE(fs::exists(scratch.Path("ran")));
}

// ---- Runs that apply a NodeDiff, so that a NodeList is updated ----

const std::string kOldHeaderStart =
    ";A Test Nodelist for Friday, January 1, 2021 -- Day number 001 : ";
const std::string kNewHeaderStart =
    ";A Test Nodelist for Friday, January 8, 2021 -- Day number 008 : ";
const std::vector<std::string> kOldBody{
    "Zone,2,Zone_Two,Somewhere,Test_Sysop,-Unpublished-,300,XA",
    "Host,280,Net_280,Somewhere,Test_Sysop,-Unpublished-,300,XA",
    ",1,Node_One,Somewhere,Test_Sysop,-Unpublished-,300,XA",
};
const std::string kNewNode = ",10,Node_Ten,Elsewhere,New_Sysop,-Unpublished-,300,XA";

// The header with the CRC of the lines after it, five digits as the networks write it.
std::string HeaderWithCrc(const std::string& start, const std::vector<std::string>& body) {
  std::uint16_t crc = 0;
  for (const std::string& line : body) {
    crc = apply::CrcAddLine(crc, line);
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(crc));
  return start + digits;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

// NODELIST.001 of three lines and NODEDIFF.008, which replaces the header and adds 2:280/10.
void WriteUpdate(const Scratch& scratch) {
  const std::string oldHeader = HeaderWithCrc(kOldHeaderStart, kOldBody);
  std::vector<std::string> newBody = kOldBody;
  newBody.push_back(kNewNode);
  const std::string newHeader = HeaderWithCrc(kNewHeaderStart, newBody);
  std::vector<std::string> oldList{oldHeader};
  oldList.insert(oldList.end(), kOldBody.begin(), kOldBody.end());
  WriteFile(scratch.Path("list/NODELIST.001"), CrLfLines(oldList) + "\x1A");
  WriteFile(scratch.Path("in/NODEDIFF.008"),
            CrLfLines({oldHeader, "D1", "A1", newHeader, "C3", "A1", kNewNode}) + "\x1A");
}

config::ConfigRecord UpdateConfig(const Scratch& scratch) {
  config::ConfigRecord record = DefaultConfig(scratch);
  record.FreezeSemaphore = "dorvane.frz";
  record.FrozenPattern = "*.fzn";
  WriteUpdate(scratch);
  return record;
}

struct CompilerCase {
  const char* command;
  int exitCode;
  const char* consoleLine;  // shown after "Executing NodeList compiler ..."
};

TEST(Compiler, RunsAfterAnUpdateAndItsExitCodeCounts) {
  const std::array<CompilerCase, 4> cases{{
      {"true", 0, "Thank you for using Dorvane !"},
      {"exit 3", 1, "? FATAL ERROR: Swapping error 3."},
      {"nosuchcompiler -q", 1, "? FATAL ERROR: Swapping error 127."},
      {"NOSUCH.EXE /Q", 0, "! WARNING: Can't start NodeList compiler: NOSUCH.EXE /Q"},
  }};
  for (const CompilerCase& c : cases) {
    SCOPED_TRACE(c.command);
    Scratch scratch;
    config::ConfigRecord record = UpdateConfig(scratch);
    record.CompilerCommand = c.command;
    record.UseBusyFlag = true;
    record.MailerCount = 1;
    Touch(scratch.Path("flags/binkd.fzn"));
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "Process successfuly finished.")) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "Executing NodeList compiler ..."));
    EXPECT_TRUE(HasLine(outcome, c.consoleLine));
    const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
    EXPECT_NE(std::find(log.begin(), log.end(), ": hh:mm:ss  Executing NodeList compiler."),
              log.end());
    // Whatever the compiler did, the run releases its flag and its freeze.
    EXPECT_FALSE(fs::exists(FlagFile(scratch)));
    EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.frz")));
    EXPECT_TRUE(fs::exists(scratch.Path("list/NODELIST.008")));
  }
}

TEST(Compiler, ShellGetsTheWholeCommandWithItsArguments) {
  Scratch scratch;
  config::ConfigRecord record = UpdateConfig(scratch);
  record.CompilerCommand = "echo $0 one  two >ran";
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("ran")), "/bin/sh one two\n");
}

// A run as cron starts it: --quiet, with its standard error apart from its standard output.
RunOptions QuietlyAsFromCron(const Scratch& scratch) {
  RunOptions quiet;
  quiet.arguments = {"/C" + scratch.Path("dorvane.cfg"), "--quiet"};
  quiet.separateErrors = true;
  return quiet;
}

// Without the busy flag and freezing, FlagPath serves only the pending record. A pass whose
// FlagPath cannot take the record runs as it always did: the new list is good, so its old files
// go. Duties of the pass's own (a move) are warned of once, before the application; the
// turnover's alone (a compile owed, the old list and NodeDiff to erase) reach neither the
// console nor cron's mail, and the log says why no record was kept.
TEST(Compiler, AFlagPathThatTakesNoRecordChangesNothingInThePass) {
  const std::string unrecorded = "Pending work not recorded: Path not found.";
  const struct {
    const char* name;
    const char* compiler;
    bool deletes = false;  // DeleteNodeList and DeleteNodeDiff
    bool moves = false;    // DeleteNodeList and MoveDiffPath
    std::string errors = {};
    Names lists = {}, arrived = {}, moved = {};
  } cases[] = {
      {.name = "a compiler that succeeds",
       .compiler = "touch compiled",
       .lists = {"NODELIST.001", "NODELIST.008"},
       .arrived = {"NODEDIFF.008"}},
      {.name = "the old list and the NodeDiff deleted",
       .compiler = "",
       .deletes = true,
       .lists = {"NODELIST.008"}},
      {.name = "the NodeDiff moved",
       .compiler = "",
       .moves = true,
       .errors = "! WARNING: " + unrecorded + "\n",
       .lists = {"NODELIST.008"},
       .moved = {"NODEDIFF.008"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    config::ConfigRecord record = UpdateConfig(scratch);
    record.FlagPath = scratch.Path("noflags", true);
    record.CompilerCommand = c.compiler;
    record.DeleteNodeList = c.deletes || c.moves;
    record.DeleteNodeDiff = c.deletes;
    fs::create_directories(scratch.root / "moved");
    if (c.moves) {
      record.MoveDiffPath = scratch.Path("moved", true);
    }
    const RunOutcome outcome = RunDorvane(scratch, record, QuietlyAsFromCron(scratch));

    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.console, "");
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(FilesIn(scratch.root / "list"), c.lists);
    EXPECT_EQ(FilesIn(scratch.root / "in"), c.arrived);
    EXPECT_EQ(FilesIn(scratch.root / "moved"), c.moved);
    EXPECT_EQ(fs::exists(scratch.Path("compiled")), *c.compiler != '\0');
    const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
    EXPECT_NE(std::find(log.begin(), log.end(), "+ hh:mm:ss  Process successfuly finished."),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "! hh:mm:ss  " + unrecorded), log.end());
  }
}

// crashmail's NodeList compiler indexes the newest list of the base name in its prefs file;
// with the old list deleted, only the list this run wrote can be indexed.
TEST(Compiler, CrashlistCompilesTheNewList) {
  Scratch scratch;
  config::ConfigRecord record = UpdateConfig(scratch);
  record.DeleteNodeList = true;
  record.CompilerCommand = "crashlist list/";
  WriteFile(scratch.Path("list/cmnodelist.prefs"), "NODELIST\n");
  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "Processing nodelist NODELIST.008...")) << outcome.console;
  EXPECT_FALSE(fs::exists(scratch.Path("list/NODELIST.001")));
  EXPECT_TRUE(fs::exists(scratch.Path("list/cmnodelist.index")));

  RunOptions lookup;
  lookup.arguments = {"2:280/10", scratch.Path("list", true)};
  const RunOutcome found = RunBinary("/usr/bin/crashgetnode", lookup);
  EXPECT_EQ(found.exitCode, 0) << found.console;
  EXPECT_TRUE(HasLine(found, "Name: Node_Ten")) << found.console;
  EXPECT_TRUE(HasLine(found, "Sysop: New_Sysop"));
}

// A compiler that fails after a list was applied says what ran and how it ended, in the log and,
// run from cron (--quiet), on standard error with what it wrote; the compile stays owed, and the
// next run makes it although no NodeDiff arrives. Once one succeeds, nothing is owed.
TEST(Compiler, AFailedCompileIsOwedUntilOneSucceeds) {
  Scratch scratch;
  config::ConfigRecord record = UpdateConfig(scratch);
  record.DeleteNodeList = true;  // crashlist compiles the newest list by its time: the only one
  record.CompilerCommand = "crashlist list/";  // without its prefs file it ends with exit code 10
  const RunOutcome failed = RunDorvane(scratch, record, QuietlyAsFromCron(scratch));
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.console, "");
  EXPECT_EQ(failed.errors,
            "Failed to open list/cmnodelist.prefs for reading\n"
            "Error: No such file or directory\n"
            "? FATAL ERROR: Swapping error 10.\n"
            "Command: crashlist list/ (exit status 10)\n");
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  const auto executing =
      std::find(log.begin(), log.end(), ": hh:mm:ss  Executing NodeList compiler.");
  ASSERT_NE(executing, log.end());
  EXPECT_EQ(std::vector<std::string>(executing + 1, executing + 5),
            (std::vector<std::string>{
                "  hh:mm:ss  Failed to open list/cmnodelist.prefs for reading",
                "  hh:mm:ss  Error: No such file or directory", "? hh:mm:ss  Swapping error 10.",
                "  hh:mm:ss  Command: crashlist list/ (exit status 10)"}));

  RunOptions status;
  status.arguments = {"--status", "-c", scratch.Path("dorvane.cfg")};
  const RunOutcome reported = RunBinary(DORVANE_BINARY, status);
  EXPECT_EQ(reported.exitCode, 1) << reported.console;
  EXPECT_TRUE(HasLine(reported, "   compile NodeLists for NODELIST.008")) << reported.console;

  WriteFile(scratch.Path("list/cmnodelist.prefs"), "NODELIST\n");
  const RunOutcome owed = RunDorvane(scratch, record);
  EXPECT_EQ(owed.exitCode, 0) << owed.console;
  EXPECT_TRUE(HasLine(owed,
                      "Finishing the work of an interrupted run: compile NodeLists for "
                      "NODELIST.008"))
      << owed.console;
  EXPECT_TRUE(HasLine(owed, "Processing nodelist NODELIST.008...")) << owed.console;
  EXPECT_TRUE(fs::exists(scratch.Path("list/cmnodelist.index")));
  EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.pnd")));

  const RunOutcome nothingOwed = RunDorvane(scratch, record);
  EXPECT_EQ(nothingOwed.exitCode, 0) << nothingOwed.console;
  EXPECT_FALSE(HasLine(nothingOwed, "Executing NodeList compiler ...")) << nothingOwed.console;
}

// A stop request in the freeze wait ends the wait and stays pending: the application's first
// refresh stops the run, and the partial new NodeList goes.
TEST(Freeze, PendingStopEndsTheNextApplication) {
  Scratch scratch;
  config::ConfigRecord record = UpdateConfig(scratch);
  record.MailerCount = 1;
  record.CompilerCommand = "touch ran";
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  const std::string oldList = ReadFile(scratch.Path("list/NODELIST.001"));
  Background run(scratch, "run");
  ASSERT_TRUE(run.WaitForText(kFreezing)) << run.Console();
  kill(run.pid, SIGTERM);
  EXPECT_EQ(run.Wait(), 1) << run.Console();
  const std::string console = run.Console();
  EXPECT_NE(console.find(kFreezing + "Stop.\n"), std::string::npos) << console;
  EXPECT_NE(console.find("User interrupt: Break signaled !  Operations incomplete.\n"),
            std::string::npos)
      << console;
  EXPECT_FALSE(fs::exists(scratch.Path("list/NODELIST.008")));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.001")), oldList);
  EXPECT_TRUE(fs::exists(scratch.Path("in/NODEDIFF.008")));
  EXPECT_FALSE(fs::exists(scratch.Path("ran")));
}

// The key that ends the wait is consumed there and does not stop the application.
TEST(Freeze, KeyEndingTheWaitDoesNotReachTheApplication) {
  Scratch scratch;
  config::ConfigRecord record = UpdateConfig(scratch);
  record.MailerCount = 1;
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  std::string console;
  EXPECT_EQ(RunOnTerminal(scratch, KeyOnFreezing(), console), 0) << console;
  EXPECT_NE(console.find(kFreezing + "Stop."), std::string::npos) << console;
  EXPECT_NE(console.find("Process successfuly finished."), std::string::npos) << console;
  EXPECT_TRUE(fs::exists(scratch.Path("list/NODELIST.008")));
}

// A mailer that never answers (binkd has no freeze semaphores) holds the run up only for
// FreezeWaitSeconds: the wait ends as a key ends it, with a warning of the answers, and the
// NodeDiff is applied. Read from a TOML configuration, which the run takes as it is.
TEST(Freeze, WaitEndsAtItsLimitAndTheRunApplies) {
  Scratch scratch;
  config::ConfigRecord record = UpdateConfig(scratch);
  record.MailerCount = 2;
  record.FreezeWaitSeconds = 1;
  Touch(scratch.Path("flags/binkd.fzn"));
  WriteFile(scratch.Path("dorvane.toml"), config::TomlFromRecord(record));
  RunOptions options;
  options.arguments = {"-c", scratch.Path("dorvane.toml")};
  const auto start = std::chrono::steady_clock::now();
  const RunOutcome outcome = RunDorvane(scratch, record, options);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  const std::string warning = "Freeze wait ended after 1 second(s): 1 of 2 mailer(s) answered.";
  const auto stop =
      std::find(outcome.consoleLines.begin(), outcome.consoleLines.end(), kFreezing + "Stop.");
  ASSERT_NE(stop, outcome.consoleLines.end()) << outcome.console;
  ASSERT_NE(stop + 1, outcome.consoleLines.end());
  EXPECT_EQ(*(stop + 1), "! WARNING: " + warning);
  EXPECT_TRUE(HasLine(outcome, "Process successfuly finished.")) << outcome.console;
  EXPECT_TRUE(fs::exists(scratch.Path("list/NODELIST.008")));
  EXPECT_FALSE(fs::exists(scratch.Path("flags/dorvane.frz")));
  EXPECT_EQ(CountOf(MaskedLog(scratch.Path("dorvane.log")), "! hh:mm:ss  " + warning), 1);
}

}  // namespace
}  // namespace e2e
