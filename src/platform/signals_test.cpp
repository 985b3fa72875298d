// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace platform {
namespace {

TEST(Signals, BreakSignalsSetTheFlagAndTheHandlerStays) {
  InstallBreakHandler();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGINT}) {
    SetBreakFlagForTest(false);
    ASSERT_FALSE(BreakFlag());
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_TRUE(BreakFlag()) << signal;
  }
  struct sigaction current {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
  // A call that waits is interrupted, not restarted, so a break always ends the wait.
  EXPECT_EQ(current.sa_flags & SA_RESTART, 0);
  SetBreakFlagForTest(false);
}

TEST(Signals, ABrokenPipeIsIgnored) {
  InstallBreakHandler();
  EXPECT_EQ(std::raise(SIGPIPE), 0);  // the test process lives on
  EXPECT_FALSE(BreakFlag());
}

}  // namespace
}  // namespace platform
