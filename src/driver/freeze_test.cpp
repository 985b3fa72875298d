// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/freeze.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "state/run.h"
#include "support/scratch.h"

namespace driver {
namespace {

// Runs FreezeMailers and ReleaseFreeze on real files in a scratch directory that serves as
// FlagPath. Touch plays the mailers by making the files, and Freeze waits for them without a
// limit, so a test that uses it must supply enough answers, a key or a break, or it does not
// return. Keys and the break flag are set through the platform's test hooks, and TearDown resets
// both, as one left behind would end the next test's wait at its first look.
class FreezeTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    run_.config.FlagPath = dir_;
    run_.config.FreezeSemaphore = "freeze.now";
    run_.config.FrozenPattern = "*.frz";
  }
  void TearDown() override {
    platform::SetKeysForTest(nullptr);
    platform::SetBreakFlagForTest(false);
  }
  std::string Name(const std::string& file) const { return run_.config.FlagPath + file; }
  void Touch(const std::string& file, const std::string& text = "") const {
    platform::File f;
    ASSERT_EQ(platform::Create(f, Name(file)), platform::kIoOk);
    if (!text.empty()) {
      ASSERT_EQ(platform::Write(f, text.data(), text.size()), platform::kIoOk);
    }
    ASSERT_EQ(platform::Close(f), platform::kIoOk);
  }
  FreezeResult Freeze(int answers) {
    return FreezeMailers(Name("freeze.now"), Name("*.frz"), answers, std::chrono::seconds(0))
        .result;
  }

  state::Run run_;
};

TEST_F(FreezeTest, EnoughAnswersEndTheWaitAndReplaceAnOldRequest) {
  Touch("freeze.now", "left by a crashed run");
  Touch("binkd.frz");
  Touch("other.FRZ");
  Touch("notes.txt");
  std::filesystem::create_directory(At("dir.frz"));  // not an ordinary file
  EXPECT_EQ(Freeze(2), FreezeResult::kDone);
  EXPECT_TRUE(platform::IsRegularFile(Name("freeze.now")));
  // The old request held 21 bytes and FreezeMailers writes none, so a size of 0 shows that a new
  // file took its place.
  EXPECT_EQ(std::filesystem::file_size(At("freeze.now")), 0u);
}

TEST_F(FreezeTest, WaitsUntilTheLastMailerAnswers) {
  Touch("first.frz");
  std::thread mailer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Touch("second.frz");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Freeze(2), FreezeResult::kDone);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  // The lambda uses this fixture, and a std::thread destroyed while still joinable ends the
  // process, so the join must be reached: the checks before it are EXPECT, which go on after a
  // failure.
  mailer.join();
}

// A limit ends the wait for mailers that never answer, and says how many did; an answer in
// time still ends it at once.
TEST_F(FreezeTest, LimitEndsTheWaitWithTheAnswersCounted) {
  Touch("first.frz");
  const auto start = std::chrono::steady_clock::now();
  const FreezeOutcome late =
      FreezeMailers(Name("freeze.now"), Name("*.frz"), 3, std::chrono::seconds(1));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(late.result, FreezeResult::kTimedOut);
  EXPECT_EQ(late.answers, 1u);
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_TRUE(platform::IsRegularFile(Name("freeze.now")));

  Touch("second.frz");
  // The two answer files are still there, since FreezeMailers replaces only the request; the first
  // look finds 2 of 2 and returns before the limit is tested.
  const FreezeOutcome inTime =
      FreezeMailers(Name("freeze.now"), Name("*.frz"), 2, std::chrono::seconds(60));
  EXPECT_EQ(inTime.result, FreezeResult::kDone);
  EXPECT_EQ(inTime.answers, 2u);
}

TEST_F(FreezeTest, WaitingKeyStopsEvenWithEnoughAnswersAndIsConsumed) {
  Touch("binkd.frz");
  platform::SetKeysForTest("x");
  EXPECT_EQ(Freeze(1), FreezeResult::kStopped);
  EXPECT_FALSE(platform::KeyWaiting());
  EXPECT_TRUE(platform::IsRegularFile(Name("freeze.now")));
}

TEST_F(FreezeTest, PendingBreakStopsAndStaysPending) {
  // There is no answer file and no limit here, so only the break can end the wait.
  platform::SetBreakFlagForTest(true);
  EXPECT_EQ(Freeze(1), FreezeResult::kStopped);
  EXPECT_TRUE(platform::BreakFlag());
}

TEST_F(FreezeTest, RequestThatCannotBeCreatedAnswersOne) {
  const std::chrono::seconds noLimit(0);
  // The creation fails before the first look. Were it to succeed, the wait would have no end, as
  // nothing matches the pattern.
  EXPECT_EQ(FreezeMailers(Name("missing/freeze.now"), Name("missing/*.frz"), 1, noLimit).result,
            FreezeResult::kCannotCreate);
  Touch("plainfile");  // a regular file where a directory is expected
  EXPECT_EQ(FreezeMailers(Name("plainfile/freeze.now"), Name("plainfile/*.frz"), 1, noLimit).result,
            FreezeResult::kCannotCreate);
}

TEST_F(FreezeTest, ReleaseDeletesTheRequestAndIgnoresItsAbsence) {
  Touch("freeze.now");
  ReleaseFreeze(run_);
  EXPECT_FALSE(platform::IsRegularFile(Name("freeze.now")));
  // The erase has nothing to delete now; ReleaseFreeze warns only when the request is still a
  // regular file after a failed erase.
  ReleaseFreeze(run_);
  EXPECT_FALSE(platform::IsRegularFile(Name("freeze.now")));
}

}  // namespace
}  // namespace driver
