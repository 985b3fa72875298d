// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/busy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "forward/forward_test_support.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "support/process.h"

namespace forward {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kProduct = "Dorvane 1.02ba/2";
const std::string kOurLine = std::string(kProduct) + " " + platform::OwnerText() + "\r\n";

// The lines flags may hold, of this program's makers and others'.
struct FlagLine {
  const char* what;
  std::string line;
  bool leftBehind;  // this program made it for a process that is gone
};

std::vector<FlagLine> FlagLines() {
  const std::string host = platform::HostName();
  const std::string ours = std::string(kProduct) + " ";
  return {
      {"ours, its process ended",
       ours + std::to_string(support::EndedProcessId()) + " " + host + "\r\n", true},
      {"ours, this very process id", kOurLine, true},
      {"ours, its process runs", ours + std::to_string(getppid()) + " " + host + "\r\n", false},
      {"ours, of another host",
       ours + std::to_string(support::EndedProcessId()) + " x" + host + "\r\n", false},
      {"ours, of an earlier release", ours + "\r\n", false},
      {"the mailer's, its process ended", std::to_string(support::EndedProcessId()) + "\n", false},
      {"empty", "", false},
  };
}

class BusyTest : public ForwardTest {
 protected:
  void TearDown() override {
    // Without this reset, the break set by one test would cut short the waits of later ones.
    platform::SetBreakFlagForTest(false);
    ForwardTest::TearDown();
  }
  // A flag left by someone else, last written `age` before the test clock's time.
  void MakeFlag(const std::string& name, std::chrono::hours age) {
    MakeFile(name, "12345 mailer\r\n");
    platform::DateTime then = kTestClock;
    // Nothing is borrowed between fields, so the test clock's hour must be at least the remainder
    // taken here: an age of 7h takes 7 hours and 0 days.
    then.hour -= static_cast<int>(age.count() % 24);
    then.day -= static_cast<int>(age.count() / 24);
    // The time is set after the write, which would itself renew it.
    ASSERT_EQ(platform::SetFileTime(At(name), platform::PackDosTime(then)), platform::kIoOk);
  }
};

TEST_F(BusyTest, AFreeFlagIsTakenWithItsHolderAndReleased) {
  BusyFlag flag;
  ASSERT_EQ(TakeBusyFlag(At("0118000a.bsy"), kProduct, 0ms, flag), platform::kIoOk);
  EXPECT_TRUE(flag.held);
  EXPECT_EQ(Contents("0118000a.bsy"), kOurLine);
  EXPECT_EQ(ReleaseBusyFlag(flag), platform::kIoOk);
  EXPECT_FALSE(flag.held);
  EXPECT_FALSE(Exists("0118000a.bsy"));
}

// Another program's flag, in any case, is waited for and never removed; after the wait the
// take fails.
TEST_F(BusyTest, AFlagThatStaysFailsTheTakeAfterTheWait) {
  MakeFlag("0118000A.BSY", 1h);
  BusyFlag flag;
  const auto start = Clock::now();
  EXPECT_EQ(TakeBusyFlag(At("0118000a.bsy"), kProduct, 600ms, flag), platform::kIoAccessDenied);
  EXPECT_GE(Clock::now() - start, 600ms);
  EXPECT_FALSE(flag.held);
  EXPECT_EQ(ReleaseBusyFlag(flag), platform::kIoOk);
  EXPECT_EQ(Contents("0118000A.BSY"), "12345 mailer\r\n");
  EXPECT_FALSE(Exists("0118000a.bsy"));
}

TEST_F(BusyTest, AFlagThatGoesDuringTheWaitIsTaken) {
  MakeFlag("0118000a.bsy", 0h);
  std::thread mailer([this] {
    std::this_thread::sleep_for(400ms);
    std::filesystem::remove(At("0118000a.bsy"));
  });
  BusyFlag flag;
  const int taken = TakeBusyFlag(At("0118000a.bsy"), kProduct, 20s, flag);
  mailer.join();
  EXPECT_EQ(taken, platform::kIoOk);
  EXPECT_EQ(Contents("0118000a.bsy"), kOurLine);
}

TEST_F(BusyTest, AStaleFlagIsTakenOver) {
  MakeFlag("0118000a.bsy", kStaleBusyFlag + 1h);
  BusyFlag flag;
  EXPECT_EQ(TakeBusyFlag(At("0118000a.bsy"), kProduct, 0ms, flag), platform::kIoOk);
  EXPECT_EQ(Contents("0118000a.bsy"), kOurLine);
}

// Only a flag this program made for a process that is gone is free at once, whoever finds it;
// every other fresh flag is waited for.
TEST_F(BusyTest, AFlagOfAGoneProcessOfThisProgramIsTakenOverAtOnce) {
  for (const FlagLine& c : FlagLines()) {
    SCOPED_TRACE(c.what);
    MakeFile("0118000a.bsy", c.line);
    BusyFlag flag;
    const int taken = TakeBusyFlag(At("0118000a.bsy"), kProduct, 300ms, flag);
    EXPECT_EQ(taken, c.leftBehind ? platform::kIoOk : platform::kIoAccessDenied);
    EXPECT_EQ(Contents("0118000a.bsy"), c.leftBehind ? kOurLine : c.line);
    EXPECT_EQ(ReleaseBusyFlag(flag), platform::kIoOk);
    std::filesystem::remove(At("0118000a.bsy"));
  }
}

// A killed run's flags go wherever they are; a flag of an earlier release, which names no
// process, only at a destination the killed run still owed.
TEST_F(BusyTest, TheFlagsKilledRunsLeftAreErased) {
  const std::vector<FlagLine> lines = FlagLines();
  std::vector<std::string> owed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    owed.push_back(At("0118000" + std::to_string(i) + ".bsy"));
    MakeFile(platform::NamePart(owed.back()), lines[i].line);
  }
  MakeFile("00010001.bsy", std::string(kProduct) + "\r\n");  // an earlier release's, not owed
  platform::Removals removals;
  // The two of gone processes and the earlier release's that was owed.
  const std::vector<std::string> erased{owed[0], owed[1], owed[4]};
  EXPECT_EQ(EraseLeftBehindBusyFlags(At(""), owed, removals), erased);
  EXPECT_EQ(removals.directories, std::vector<std::string>{At("")});
  for (const std::string& name : owed) {
    EXPECT_EQ(std::filesystem::exists(name),
              std::find(erased.begin(), erased.end(), name) == erased.end())
        << name;
  }
  EXPECT_TRUE(Exists("00010001.bsy"));
}

TEST_F(BusyTest, ABreakEndsTheWait) {
  MakeFlag("0118000a.bsy", 1h);
  platform::SetBreakFlagForTest(true);
  BusyFlag flag;
  const auto start = Clock::now();
  EXPECT_EQ(TakeBusyFlag(At("0118000a.bsy"), kProduct, 60s, flag), platform::kIoAccessDenied);
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(BusyTest, AFlagThatCannotBeCreatedFailsAtOnce) {
  BusyFlag flag;
  const auto start = Clock::now();
  EXPECT_EQ(TakeBusyFlag(At("missing/0118000a.bsy"), kProduct, 60s, flag),
            platform::kIoPathNotFound);
  EXPECT_LT(Clock::now() - start, 5s);
}

}  // namespace
}  // namespace forward
