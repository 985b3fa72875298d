// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/pending.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "state/pending_test_support.h"
#include "state/run.h"
#include "support/scratch.h"

namespace state {
namespace {

TEST(PendingRecord, SaysWhatItStillOwes) {
  PendingWork work = FullWork();
  EXPECT_EQ(DescribePendingWork(work),
            "NODEDIFF.A52 of section 2 (NODELIST): delete old list NODELIST.045, NODELIST.i45; "
            "delete used NODEDIFF.052, NODEDIFF.A52; delete unpacked NODEDIFF.052, NODEDIFF.X52; "
            "erase tickets of NODEDIFF.?52; move NODEDIFF.A52; forward to 2:280/10, 2:280/10.12");
  work.erasures.oldList.clear();
  EXPECT_FALSE(PassOwesNothing(work));
  work.erasures.usedDiff.clear();
  work.packed.clear();
  work.unpacked.clear();
  work.tickets.clear();
  work.moves.clear();
  work.forwards.erase(work.forwards.begin());
  work.writing->entry = 3;
  EXPECT_EQ(DescribePendingWork(work),
            "NODEDIFF.052 of section 2 (NODELIST): forward to 2:280/10.12");
  EXPECT_FALSE(NothingPending(work));
  EXPECT_FALSE(WriteServed(work));
  // The entry of the write served, its busy flag not yet gone for good.
  work.forwards.clear();
  EXPECT_TRUE(WriteServed(work));
  EXPECT_EQ(DescribePendingWork(work),
            "NODEDIFF.052 of section 2 (NODELIST): clear the busy flag of entry 3's write");
  EXPECT_FALSE(NothingPending(work));
  work.writing.reset();
  EXPECT_TRUE(NothingPending(work));
}

// A pass that owes nothing after its application.
PendingWork PassOfNodeDiff052() {
  PendingWork pass;
  pass.processId = 4711;
  pass.section = 1;
  pass.listName = "NODELIST";
  pass.diffName = "NODEDIFF";
  pass.newList = "NODELIST.052";
  pass.applied = "NODEDIFF.052";
  return pass;
}

// Gives each test a Run whose FlagPath is the scratch directory and catches console output in a
// string. The console hook holds a pointer to that string, so TearDown must take it back before
// the fixture is destroyed.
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

  MakeFile(std::string(kPendingRecordName), "Dorvane pending work 3\n");
  record = ReadPendingRecord(dir_);
  EXPECT_EQ(record.state, PendingRecord::State::kUnreadable);
  EXPECT_EQ(record.problem, "it does not end with End");
}

// A compile owed outlives the pass that made its list: the record keeps it alone once the pass
// owes nothing, carries it into the next pass's record, and goes only once the compile is made.
// The turnover writes it also for a pass that kept no record.
TEST_F(PendingRecordFile, KeepsACompileOwedUntilItIsMade) {
  const PendingWork pass = PassOfNodeDiff052();
  RecordPendingWork(run_, pass);
  EXPECT_FALSE(run_.pendingRecorded) << "the pass owes nothing after its application";
  NoteTurnover(run_, MadeList{300, 0x1234}, {}, true);
  ASSERT_TRUE(run_.pendingRecorded);
  EXPECT_EQ(Contents(std::string(kPendingRecordName)),
            "Dorvane pending work 3\nProcess 4711\nCompile NODELIST.052\nEnd\n");

  PendingWork next = pass;
  next.newList = "NODELIST.059";
  next.applied = "NODEDIFF.059";
  next.moves = {"NODEDIFF.059"};
  RecordPendingWork(run_, next);
  NoteTurnover(run_, MadeList{310, 0x5678}, {}, true);
  PendingRecord record = ReadPendingRecord(dir_);
  EXPECT_EQ(record.work.made, (MadeList{310, 0x5678}));
  EXPECT_EQ(record.work.compile, (std::vector<std::string>{"NODELIST.052", "NODELIST.059"}));
  ClearPendingWork(run_);
  record = ReadPendingRecord(dir_);
  EXPECT_FALSE(HasPass(record.work));
  EXPECT_EQ(record.work.compile, (std::vector<std::string>{"NODELIST.052", "NODELIST.059"}));

  NoteCompiled(run_);
  EXPECT_FALSE(run_.pendingRecorded);
  EXPECT_FALSE(Exists(std::string(kPendingRecordName)));
}

// The turnover's erasures are owed by a pass that owes nothing else: its record is written
// before the rename with the file renamed, and goes once the erasures are struck.
TEST_F(PendingRecordFile, NamesTheTurnoversErasuresUntilTheyAreStruck) {
  const PendingWork pass = PassOfNodeDiff052();
  RecordPendingWork(run_, pass);
  EXPECT_FALSE(run_.pendingRecorded);
  NoteTurnover(run_, MadeList{300, 0x1234}, {{"NODELIST.045"}, {"NODEDIFF.052"}}, false);
  ASSERT_TRUE(run_.pendingRecorded);
  EXPECT_EQ(Contents(std::string(kPendingRecordName)),
            "Dorvane pending work 3\nProcess 4711\nSection 1\nListName NODELIST\n"
            "DiffName NODEDIFF\nNewList NODELIST.052\nNewListSize 300\nNewListCrc 1234\n"
            "Applied NODEDIFF.052\nOldList NODELIST.045\nUsedDiff NODEDIFF.052\nEnd\n");
  run_.pending.erasures = {};
  ClearPendingWork(run_);
  EXPECT_FALSE(run_.pendingRecorded);
  EXPECT_FALSE(Exists(std::string(kPendingRecordName)));
}

// Nothing owed is nothing recorded; a FlagPath that takes no record costs the pass its net, with
// a warning, not its work.
TEST_F(PendingRecordFile, IsNotWrittenWhenNothingIsOwedOrFlagPathRefusesIt) {
  RecordPendingWork(run_, PendingWork{});
  EXPECT_FALSE(run_.pendingRecorded);
  EXPECT_FALSE(Exists(std::string(kPendingRecordName)));

  // This directory is never made, so the record cannot be created in it.
  run_.config.FlagPath = At("missing/");
  RecordPendingWork(run_, FullWork());
  EXPECT_FALSE(run_.pendingRecorded);
  EXPECT_TRUE(run_.log.warningFlag);
  // The whole console text is compared, so a second warning or another line would fail here too.
  EXPECT_EQ(console_, "! WARNING: Pending work not recorded: Path not found.\n");
}

}  // namespace
}  // namespace state
