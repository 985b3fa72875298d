#include "status/pending.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"

namespace status {
namespace {

class PendingTest : public support::ScratchTest {};

TEST_F(PendingTest, ThePendingRecordLineByLineOrNone) {
  EXPECT_FALSE(ReadPendingWork(dir_));
  MakeFile("dorvane.pnd", "section 1\nnodediff NODEDIFF.052\r\nmove /var/spool/ftn/old/\n");
  const std::optional<PendingWork> pending = ReadPendingWork(dir_);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->file, At("dorvane.pnd"));
  EXPECT_EQ(pending->lines, (std::vector<std::string>{"section 1", "nodediff NODEDIFF.052",
                                                      "move /var/spool/ftn/old/"}));
}

}  // namespace
}  // namespace status
