// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/pending.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/console.h"
#include "state/pending_test_support.h"
#include "state/run.h"
#include "support/scratch.h"

namespace state {
namespace {

TEST(PendingRecord, SaysWhatItStillOwes) {
  PendingWork work = FullWork();
  EXPECT_EQ(DescribePendingWork(work),
            "NODEDIFF.A52 of section 2 (NODELIST): delete unpacked NODEDIFF.052, NODEDIFF.X52; "
            "erase tickets of NODEDIFF.?52; move NODEDIFF.A52; forward to 2:280/10, 2:280/10.12");
  work.packed.clear();
  work.unpacked.clear();
  work.tickets.clear();
  work.moves.clear();
  work.forwards.erase(work.forwards.begin());
  EXPECT_EQ(DescribePendingWork(work),
            "NODEDIFF.052 of section 2 (NODELIST): forward to 2:280/10.12");
  EXPECT_FALSE(NothingPending(work));
  work.forwards.clear();
  work.writing.reset();
  EXPECT_TRUE(NothingPending(work));
}

class PendingRecordFile : public support::ScratchTest {
 protected:
  void SetUp() override {
    platform::SetConsoleForTest(&console_, false);
    run_.config.FlagPath = dir_;
  }
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }

  std::string console_;
  state::Run run_;
};

TEST_F(PendingRecordFile, IsWrittenReadAndErased) {
  EXPECT_EQ(ReadPendingRecord(dir_).state, PendingRecord::State::kNone);
  RecordPendingWork(run_, FullWork());
  EXPECT_TRUE(run_.pendingRecorded);
  PendingRecord record = ReadPendingRecord(dir_);
  EXPECT_EQ(record.state, PendingRecord::State::kReadable);
  EXPECT_EQ(record.work, FullWork());

  // A step that leaves nothing owed takes the record away.
  run_.pending.unpacked.clear();
  SavePendingWork(run_);
  EXPECT_EQ(ReadPendingRecord(dir_).work.unpacked.size(), 0u);
  run_.pending = PendingWork{};
  SavePendingWork(run_);
  EXPECT_FALSE(run_.pendingRecorded);
  EXPECT_FALSE(Exists(std::string(kPendingRecordName)));
  EXPECT_EQ(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator())
      << "a temporary file stayed";

  MakeFile(std::string(kPendingRecordName), "Dorvane pending work 2\n");
  record = ReadPendingRecord(dir_);
  EXPECT_EQ(record.state, PendingRecord::State::kUnreadable);
  EXPECT_EQ(record.problem, "it does not end with End");
}

// Nothing owed is nothing recorded; a FlagPath that takes no record costs the pass its net, with
// a warning, not its work.
TEST_F(PendingRecordFile, IsNotWrittenWhenNothingIsOwedOrFlagPathRefusesIt) {
  RecordPendingWork(run_, PendingWork{});
  EXPECT_FALSE(run_.pendingRecorded);
  EXPECT_FALSE(Exists(std::string(kPendingRecordName)));

  run_.config.FlagPath = At("missing/");
  RecordPendingWork(run_, FullWork());
  EXPECT_FALSE(run_.pendingRecorded);
  EXPECT_TRUE(run_.log.warningFlag);
  EXPECT_EQ(console_, "! WARNING: Pending work not recorded: Path not found.\n");
}

}  // namespace
}  // namespace state
