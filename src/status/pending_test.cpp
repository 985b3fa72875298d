// SPDX-License-Identifier: GPL-2.0-or-later
#include "status/pending.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"

namespace status {
namespace {

// Checks the lines ReadPendingSummary makes of a pending record in the scratch directory. One test
// goes through the outcomes in turn: no record, a write in progress, a write already served, and a
// record that cannot be read. The three records share one file name, so each step depends on the
// file made just before it.
class PendingTest : public support::ScratchTest {};

TEST_F(PendingTest, WhatTheRecordStillOwesOrWhyItCannotBeReadOrNone) {
  EXPECT_FALSE(ReadPendingSummary(dir_));
  // Entry 2 is still named by a Forward line, so its write counts as unfinished: "was being
  // written".
  MakeFile("dorvane.pnd",
           "Dorvane pending work 3\nProcess 4711\nSection 1\nListName NODELIST\n"
           "DiffName NODEDIFF\nNewList NODELIST.052\nApplied NODEDIFF.052\nMove NODEDIFF.052\n"
           "Forward 2 2:280/11\nWriting 2\nMessage 7 /fido/net/7.msg\nEnd\n");
  std::optional<PendingSummary> pending = ReadPendingSummary(dir_);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->file, At("dorvane.pnd"));
  EXPECT_EQ(pending->lines,
            (std::vector<std::string>{
                "NODEDIFF.052 of section 1 (NODELIST): move NODEDIFF.052; forward to 2:280/11",
                "entry 2 was being written: /fido/net/7.msg"}));

  // Without a Forward line for entry 2 the write reads "was written", and with no move left only
  // the busy flag is owed. The flow file is named, the FlowLine is not.
  MakeFile("dorvane.pnd",
           "Dorvane pending work 3\nProcess 4711\nSection 1\nListName NODELIST\n"
           "DiffName NODEDIFF\nNewList NODELIST.052\nApplied NODEDIFF.052\n"
           "Writing 2\nFlowFile /fido/out/0118000b.flo\nFlowLine /fido/NODEDIFF.052\n"
           "FlowStart -1\nEnd\n");
  pending = ReadPendingSummary(dir_);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->lines,
            (std::vector<std::string>{
                "NODEDIFF.052 of section 1 (NODELIST): clear the busy flag of entry 2's write",
                "entry 2 was written: /fido/out/0118000b.flo"}));

  // A wrong first line makes the whole record unreadable, so the reason is the only line.
  MakeFile("dorvane.pnd", "section 1\nnodediff NODEDIFF.052\n");
  pending = ReadPendingSummary(dir_);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->lines,
            (std::vector<std::string>{
                "cannot be read: it does not begin with \"Dorvane pending work 3\""}));
}

}  // namespace
}  // namespace status
