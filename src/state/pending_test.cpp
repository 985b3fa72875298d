// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/pending.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/console.h"
#include "state/run.h"
#include "support/scratch.h"

namespace state {
namespace {

// Everything a record can name: copies, tickets, moves, two entries and a write in progress,
// with a value that holds a "%" and a line end, which the record escapes.
PendingWork FullWork() {
  PendingWork work;
  work.processId = 4711;
  work.host = "fido box";
  work.section = 2;
  work.listName = "NODELIST";
  work.diffName = "NODEDIFF";
  work.newList = "NODELIST.052";
  work.applied = "NODEDIFF.052";
  work.packed = "NODEDIFF.A52";
  work.unpacked = {"NODEDIFF.052", "NODEDIFF.X52"};
  work.tickets = "NODEDIFF.?52";
  work.moves = {"NODEDIFF.A52"};
  work.forwards = {{1, "2:280/10"}, {3, "2:280/10.12"}};
  PendingWrite write;
  write.entry = 1;
  write.flowFile = "/fido/out/0118000A.flo";
  write.flowLine = "/fido/moved 100%/NODE\nDIFF.A52";
  write.flowStart = 120;
  write.packet = "/fido/out/0118000A.out";
  write.packetStart = -1;
  write.msgId = "2:280/5 0D2D1E32";
  work.writing = write;
  return work;
}

TEST(PendingRecord, ReadsBackWhatWasWritten) {
  const PendingWork work = FullWork();
  const std::string text = FormatPendingWork(work);
  EXPECT_TRUE(text.starts_with("Dorvane pending work 1\nProcess 4711\nHost fido box\n"));
  EXPECT_NE(text.find("FlowLine /fido/moved 100%25/NODE%0ADIFF.A52\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("MsgId 2:280/5 0D2D1E32\nEnd\n"));
  std::string problem;
  EXPECT_EQ(ParsePendingWork(text, problem), work) << problem;

  // A stored message's write, and lines an editor ended with CR LF.
  PendingWork message = work;
  message.writing = PendingWrite{3, 17, "/fido/net/17.msg", "", "", -1, "", -1, "2:280/5 1"};
  std::string crlf;
  for (const char c : FormatPendingWork(message)) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(ParsePendingWork(crlf, problem), message) << problem;

  // Names as the disk spells them, and a full list of the section that an unpacker brought.
  PendingWork spelt = work;
  spelt.moves = {"nodediff.a52"};
  spelt.unpacked = {"NODEDIFF.052", "NODELIST.052"};
  EXPECT_EQ(ParsePendingWork(FormatPendingWork(spelt), problem), spelt) << problem;
}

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

// A record this program did not write whole is not taken for one, and the reason is given.
TEST(PendingRecord, RefusesWhatItDidNotWrite) {
  const std::string good = FormatPendingWork(FullWork());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", "it is empty"},
      {"Dorvane pending work 2\nEnd\n", "it does not begin with \"Dorvane pending work 1\""},
      {good.substr(0, good.size() - 4), "it does not end with End"},
      {good + "Section 1\n", "line 24: text after End"},
      {replaced("Section 2", "Section two"), "line 4: field Section cannot be read"},
      {replaced("Section 2", "Section 0"), "line 4: field Section cannot be read"},
      {replaced("Section 2\n", "Section 2\nSection 3\n"), "line 5: field Section twice"},
      {replaced("Tickets", "Ticket"), "line 12: unknown field Ticket"},
      {replaced("Tickets NODEDIFF.?52", "TicketsNODEDIFF"), "line 12: no field"},
      {replaced("Move NODEDIFF.A52", "Move ../../etc/passwd"),
       "line 13: field Move cannot be read"},
      {replaced("Unpacked NODEDIFF.X52", "Unpacked .."), "line 11: field Unpacked cannot be read"},
      // Names in the directory, but of no file of the section: never deleted or moved.
      {replaced("Unpacked NODEDIFF.X52", "Unpacked 00010002.pkt"),
       "00010002.pkt is no file of the section"},
      {replaced("Move NODEDIFF.A52", "Move dorvane.toml"),
       "dorvane.toml is no file of the section"},
      {replaced("Move NODEDIFF.A52", "Move NODEDIFF.A52.bak"),
       "NODEDIFF.A52.bak is no file of the section"},
      {replaced("Move NODEDIFF.A52", "Move NODEDIFFX.A52"),
       "NODEDIFFX.A52 is no file of the section"},
      {replaced("Tickets NODEDIFF.?52", "Tickets *"), "* is no file of the section"},
      {replaced("DiffName NODEDIFF", "DiffName *"), "* is no file of the section"},
      {replaced("Tickets NODEDIFF.?52", "Tickets NODEDIFF.???"),
       "NODEDIFF.??? is no file of the section"},
      {replaced("Applied NODEDIFF.052", "Applied NODELIST.052"),
       "NODELIST.052 is no file of the section"},
      {replaced("NewList NODELIST.052", "NewList NODELIST.0520"),
       "NODELIST.0520 is no file of the section"},
      {replaced("100%25", "100%2"), "line 18: no field"},
      {replaced("FlowStart 120", "FlowStart -2"), "line 19: field FlowStart cannot be read"},
      {replaced("Applied NODEDIFF.052\n", ""), "no field Applied"},
      {replaced("Writing 1\n", ""), "an incomplete write"},
      {replaced("FlowFile /fido/out/0118000A.flo\n", ""), "an incomplete write"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParsePendingWork(c.text, problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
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

  MakeFile(std::string(kPendingRecordName), "Dorvane pending work 1\n");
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
