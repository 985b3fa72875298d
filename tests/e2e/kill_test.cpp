// SPDX-License-Identifier: GPL-2.0-or-later
// A run killed with SIGKILL at any moment of a large application never leaves a partial list
// under a NodeList name, and the next run completes the work.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apply/pairing.h"
#include "gen/nodelist_gen.h"
#include "harness.h"
#include "platform/temporary.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts dorvane on the scratch tree's configuration, its console to /dev/null, kills it with
// SIGKILL after `delay` (unless it ended before) and answers its wait status.
int RunAndKill(const Scratch& scratch, std::chrono::microseconds delay) {
  const pid_t pid = StartDorvane(scratch);
  if (pid < 0) {
    return -1;
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

class KilledApplication : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // About 25 MB, so that the application lasts long enough to be hit at several moments.
    const testgen::NodeListText old = testgen::GenerateNodeList(51, 300000, 1997, 45);
    const testgen::WeeklyStep step = testgen::NextWeek(old, 52, 2);
    oldBytes = new std::string(testgen::FileBytes(old.lines, true));
    diffBytes = new std::string(testgen::FileBytes(step.diff));
    newBytes = new std::string(testgen::FileBytes(step.next.lines));
  }
  static void TearDownTestSuite() {
    delete oldBytes;
    delete diffBytes;
    delete newBytes;
  }

  void Prepare(const Scratch& scratch, config::ConfigRecord& record) {
    record = DefaultConfig(scratch);
    record.DeleteNodeList = true;
    record.DeleteNodeDiff = true;
    WriteFile(scratch.Path("list/NODELIST.045"), *oldBytes);
    WriteFile(scratch.Path("in/NODEDIFF.052"), *diffBytes);
    WriteConfig(record, scratch.Path("dorvane.cfg"));
  }

  // Every file under a NodeList name is either the old list or the complete new one. A kill
  // at start-up may leave the empty file that probes whether the NodeList directory takes a
  // new file; the next run creates and erases it again.
  void ExpectNoPartialList(const Scratch& scratch) {
    for (const auto& entry : fs::directory_iterator(scratch.root / "list")) {
      const std::string name = entry.path().filename().string();
      if (name == kDirectoryProbe) {
        EXPECT_EQ(fs::file_size(entry.path()), 0u) << "the directory probe holds data";
      } else if (name == "NODELIST.045") {
        EXPECT_TRUE(ReadFile(entry.path().string()) == *oldBytes) << "old list changed";
      } else if (name == "NODELIST.052") {
        EXPECT_TRUE(ReadFile(entry.path().string()) == *newBytes) << "partial new list";
      } else {
        EXPECT_TRUE(IsTemporaryNewList(name)) << name;
      }
    }
    // Until the new list is complete, the old list and the NodeDiff are there.
    if (!fs::exists(scratch.root / "list" / "NODELIST.052")) {
      EXPECT_TRUE(fs::exists(scratch.root / "list" / "NODELIST.045"));
      EXPECT_TRUE(ReadFile(scratch.Path("in/NODEDIFF.052")) == *diffBytes);
    }
  }

  // The new list's temporary name of a run, whichever run wrote it.
  static bool IsTemporaryNewList(const std::string& name) {
    return platform::IsTemporaryName(name, "NODELIST.052", apply::kTemporarySuffix);
  }

  static constexpr const char* kDirectoryProbe = "nodelist.chk";
  static std::string* oldBytes;
  static std::string* diffBytes;
  static std::string* newBytes;
};

std::string* KilledApplication::oldBytes = nullptr;
std::string* KilledApplication::diffBytes = nullptr;
std::string* KilledApplication::newBytes = nullptr;

TEST_F(KilledApplication, NeverLeavesAPartialListAndTheNextRunCompletes) {
  // The length of a whole run on this machine sets the moments of the kills: the shortest of
  // three, so that one run slowed by a busy machine does not put most kills after the end.
  Clock::duration whole = Clock::duration::max();
  for (int reference = 1; reference <= 3; ++reference) {
    Scratch scratch;
    config::ConfigRecord record;
    Prepare(scratch, record);
    const Clock::time_point start = Clock::now();
    const RunOutcome outcome = RunDorvane(scratch, record);
    whole = std::min(whole, Clock::now() - start);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    ASSERT_TRUE(ReadFile(scratch.Path("list/NODELIST.052")) == *newBytes);
  }
  int interrupted = 0;
  const std::vector<int> percents{2, 8, 15, 25, 35, 45, 55, 65, 72, 78, 84, 88, 92, 95, 98};
  for (int percent : percents) {
    SCOPED_TRACE("killed at " + std::to_string(percent) + "% of a whole run");
    Scratch scratch;
    config::ConfigRecord record;
    Prepare(scratch, record);
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole * percent / 100);
    const int status = RunAndKill(scratch, delay);
    ASSERT_NE(status, -1);
    if (WIFSIGNALED(status)) {
      ++interrupted;
    }
    ExpectNoPartialList(scratch);

    const RunOutcome again = RunDorvane(scratch, record);
    EXPECT_EQ(again.exitCode, 0) << again.console;
    EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.052")) == *newBytes);
    // The killed run's temporary list is a leftover that the next run erases.
    for (const std::string& name : FilesIn(scratch.root / "list")) {
      EXPECT_FALSE(IsTemporaryNewList(name)) << name;
    }
    EXPECT_FALSE(fs::exists(scratch.root / "list" / kDirectoryProbe));
  }
  RecordProperty("interrupted", interrupted);
  RecordProperty("cases", static_cast<int>(percents.size()));
  RecordProperty(
      "wholeRunMicroseconds",
      static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(whole).count()));
  EXPECT_GE(interrupted, 5) << "the runs ended before most kills; the list is too small";
}

}  // namespace
}  // namespace e2e
