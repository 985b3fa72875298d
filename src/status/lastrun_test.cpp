// SPDX-License-Identifier: GPL-2.0-or-later
#include "status/lastrun.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace status {
namespace {

// Checks ReadLastRun against logs written into a scratch directory: a run with lines, a run killed
// right after its header, another program's log, a missing log and a run longer than the first
// read. The tests make a file with MakeFile and pass its path, from At, to the reader. Where a run
// is expected, kFirstRun stands before it, so picking the earlier header would show up as a wrong
// date.
class LastRunTest : public support::ScratchTest {};

// The blank after the last \xFA ends that escape: a hex escape in C++ takes in every hex digit
// that follows it.
const std::string kFirstRun =
    "\r\n----------  Sat 19 Dec 26, Dorvane 1.02ba/2\r\n"
    "~ 04:17:02  Current NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA NODELIST.338\r\n"
    "+ 04:17:03  No NodeDiff for current NodeList. Operations complete.\r\n";

TEST_F(LastRunTest, TheLastLineOfTheLastRunThatIsNoContinuation) {
  MakeFile("dorvane.log",
           kFirstRun +
               "\r\n----------  Sun 20 Dec 26, Dorvane 1.02ba/2\r\n"
               "~ 04:17:02  Current NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA NODELIST.338\r\n"
               "? 04:17:05  File not found. On: Open NodeList.\r\n"
               "  04:17:05  File: /var/spool/ftn/nodelist/NODELIST.338 (No such file)\r\n");
  // The final line has the same time as the ? line, but its mark is a blank, so it replaces
  // neither the last line nor adds an event.
  const std::optional<LastRun> last = ReadLastRun(At("dorvane.log"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->started, "Sun 20 Dec 26");
  EXPECT_EQ(last->time, "04:17:05");
  EXPECT_EQ(last->mark, '?');
  EXPECT_EQ(last->text, "File not found. On: Open NodeList.");
  // Its lines, without the continuation.
  ASSERT_EQ(last->events.size(), 2u);
  EXPECT_EQ(last->events[0].first, '~');
  EXPECT_EQ(last->events[1], (std::pair<char, std::string>{'?', last->text}));
}

TEST_F(LastRunTest, AHeaderAloneNoRunAndNoLog) {
  MakeFile("killed.log", kFirstRun + "\r\n----------  Sun 20 Dec 26, Dorvane 1.02ba/2\r\n");
  const std::optional<LastRun> killed = ReadLastRun(At("killed.log"));
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->started, "Sun 20 Dec 26");
  // The lines of kFirstRun belong to the run before, so the time keeps its empty default.
  EXPECT_EQ(killed->time, "");

  MakeFile("other.log", "a log of some other program\n");
  EXPECT_FALSE(ReadLastRun(At("other.log")));
  std::string problem;
  // A missing log is no problem to report: the run is absent and the text stays untouched.
  EXPECT_FALSE(ReadLastRun(At("missing.log"), &problem));
  EXPECT_EQ(problem, "");
}

// A run that wrote more than the first piece of the log's end read: the header is found
// further back, whole, not cut at the piece's start.
TEST_F(LastRunTest, ARunLongerThanTheFirstPieceRead) {
  std::string log = kFirstRun + "\r\n----------  Mon 21 Dec 26, Dorvane 1.02ba/2\r\n";
  // Beyond 200 KiB the header lies outside the first two reads, of 64 and 128 KiB; the third
  // allows 256 KiB and so takes the whole file.
  while (log.size() < 200 * 1024) {
    log += "+ 04:20:00  Diff forwarded to\r\n  04:20:00     2:280/1 Hub Sysop\r\n";
  }
  log += "+ 04:21:09  No NodeDiff for current NodeList. Operations complete.\r\n";
  MakeFile("long.log", log);
  const std::optional<LastRun> last = ReadLastRun(At("long.log"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->started, "Mon 21 Dec 26");
  EXPECT_EQ(last->time, "04:21:09");
  EXPECT_EQ(last->text, "No NodeDiff for current NodeList. Operations complete.");
}

}  // namespace
}  // namespace status
