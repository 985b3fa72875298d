// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/busy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "forward/forward_test_support.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/signals.h"

namespace forward {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class BusyTest : public ForwardTest {
 protected:
  void TearDown() override {
    platform::SetBreakFlagForTest(false);
    ForwardTest::TearDown();
  }
  // A flag left by someone else, last written `age` before the test clock's time.
  void MakeFlag(const std::string& name, std::chrono::hours age) {
    MakeFile(name, "12345 mailer\r\n");
    platform::DateTime then = kTestClock;
    then.hour -= static_cast<int>(age.count() % 24);
    then.day -= static_cast<int>(age.count() / 24);
    ASSERT_EQ(platform::SetFileTime(At(name), platform::PackDosTime(then)), platform::kIoOk);
  }
};

TEST_F(BusyTest, AFreeFlagIsTakenWithItsHolderAndReleased) {
  BusyFlag flag;
  ASSERT_EQ(TakeBusyFlag(At("0118000a.bsy"), "Dorvane 1.02ba/2", 0ms, flag), platform::kIoOk);
  EXPECT_TRUE(flag.held);
  EXPECT_EQ(Contents("0118000a.bsy"), "Dorvane 1.02ba/2\r\n");
  ReleaseBusyFlag(flag);
  EXPECT_FALSE(flag.held);
  EXPECT_FALSE(Exists("0118000a.bsy"));
}

// Another program's flag, in any case, is waited for and never removed; after the wait the
// take fails.
TEST_F(BusyTest, AFlagThatStaysFailsTheTakeAfterTheWait) {
  MakeFlag("0118000A.BSY", 1h);
  BusyFlag flag;
  const auto start = Clock::now();
  EXPECT_EQ(TakeBusyFlag(At("0118000a.bsy"), "Dorvane", 600ms, flag), platform::kIoAccessDenied);
  EXPECT_GE(Clock::now() - start, 600ms);
  EXPECT_FALSE(flag.held);
  ReleaseBusyFlag(flag);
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
  const int taken = TakeBusyFlag(At("0118000a.bsy"), "Dorvane", 20s, flag);
  mailer.join();
  EXPECT_EQ(taken, platform::kIoOk);
  EXPECT_EQ(Contents("0118000a.bsy"), "Dorvane\r\n");
}

TEST_F(BusyTest, AStaleFlagIsTakenOver) {
  MakeFlag("0118000a.bsy", kStaleBusyFlag + 1h);
  BusyFlag flag;
  EXPECT_EQ(TakeBusyFlag(At("0118000a.bsy"), "Dorvane", 0ms, flag), platform::kIoOk);
  EXPECT_EQ(Contents("0118000a.bsy"), "Dorvane\r\n");
}

TEST_F(BusyTest, ABreakEndsTheWait) {
  MakeFlag("0118000a.bsy", 1h);
  platform::SetBreakFlagForTest(true);
  BusyFlag flag;
  const auto start = Clock::now();
  EXPECT_EQ(TakeBusyFlag(At("0118000a.bsy"), "Dorvane", 60s, flag), platform::kIoAccessDenied);
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(BusyTest, AFlagThatCannotBeCreatedFailsAtOnce) {
  BusyFlag flag;
  const auto start = Clock::now();
  EXPECT_EQ(TakeBusyFlag(At("missing/0118000a.bsy"), "Dorvane", 60s, flag),
            platform::kIoPathNotFound);
  EXPECT_LT(Clock::now() - start, 5s);
}

}  // namespace
}  // namespace forward
