// SPDX-License-Identifier: GPL-2.0-or-later
#include "disposal/tickets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "disposal/disposal_test_support.h"

namespace disposal {
namespace {

using support::WriteFile;
using testing::DisposalTest;

// Runs DeleteTickets on real files in the fixture's `in` directory and checks which of them remain
// and what was logged. A table pairs ticket texts with the expected outcome, and the first test
// lays them all down together, so each ticket must be judged on its own text. The other tests
// change the section name and extension, leave the deletion switch as the fixture has it, or make
// the directory read-only so that the erase fails. The switch has to be turned on in a test before
// DeleteTickets touches a file.
struct TicketCase {
  const char* file;
  const char* text;
  // Says whether the file must be gone afterwards; the rows set to true also give the number of
  // log lines expected.
  bool erased;
};

// Every ticket of the table lies in the NodeDiff directory at once; this week's NodeDiff is
// NODEDIFF with nextExtension 052.
constexpr TicketCase kTickets[] = {
    {"PACKED.TIC", "Area NODEDIFF\r\nFile nodediff.a52\r\nDesc Weekly diff\r\n", true},
    {"plain.tic", "FILE NODEDIFF.052\r\n", true},
    {"Blanks.Tic", "  file   NodeDiff.Z52   extra words\r\n", true},
    {"lf.tic", "Area NODEDIFF\nFile NODEDIFF.A52\n", true},
    {"ctrlz.tic",
     "File NODEDIFF.B52\x1A"
     "File OTHER.A52\r\n",
     true},
    {"oldweek.tic", "File NODEDIFF.A45\r\n", false},
    {"firstonly.tic", "File OTHER.A52\r\nFile NODEDIFF.A52\r\n", false},
    {"nodot.tic", "File NODEDIFF\r\nFile NODEDIFF.A52\r\n", false},
    {"dotend.tic", "File NODEDIFF.\r\n", false},
    {"nofile.tic", "Area NODEDIFF\r\nDesc NODEDIFF.A52\r\n", false},
    {"keyword.tic", "Files NODEDIFF.A52\r\nFileNODEDIFF.A52\r\n", false},
    {"directory.tic", "File IN/NODEDIFF.A52\r\n", false},
    {"longer.tic", "File NODEDIFF.A520\r\n", false},
    {"othername.tic", "File NODELIST.A52\r\n", false},
    // Another day's plain NodeDiff, a hundred days on: its ticket waits for its own pass.
    {"laterday.tic", "File NODEDIFF.152\r\n", false},
    {"empty.tic", "", false},
};

TEST_F(DisposalTest, ErasesTheTicketsOfThisWeeksNodeDiffOnly) {
  run.config.DeleteTicFiles = true;
  for (const TicketCase& ticket : kTickets) {
    WriteFile(in / ticket.file, ticket.text);
  }
  // This is the very file the tickets announce, but its name doesn't end in .tic, so the search
  // must pass it by.
  WriteFile(in / "NODEDIFF.A52", "not a ticket");

  DeleteTickets(run);

  int erased = 0;
  for (const TicketCase& ticket : kTickets) {
    EXPECT_EQ(!std::filesystem::exists(in / ticket.file), ticket.erased) << ticket.file;
    // Five rows are true, so `erased` ends at 5 and the log must hold five "Tic deleted." lines.
    erased += ticket.erased ? 1 : 0;
  }
  EXPECT_TRUE(std::filesystem::exists(in / "NODEDIFF.A52"));
  const auto lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "+ hh:mm:ss  Tic deleted."), erased);
  // With the count above equal to the total, no line is left over: a kept ticket is passed over
  // without a word in the log.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(erased));
  EXPECT_EQ(console, "");
}

TEST_F(DisposalTest, MatchesTicketsWhateverTheCaseOfTheSectionName) {
  run.config.DeleteTicFiles = true;
  run.sectionDiffName = "NodeDiff";
  // A packed name carries the last two digits of the extension and a plain name all three. With
  // 152, NODEDIFF.A52 and nodediff.152 match, while nodediff.a45 and the plain nodediff.052 do
  // not.
  run.nextExtension = "152";
  WriteFile(in / "a.tic", "FILE NODEDIFF.A52\r\n");
  WriteFile(in / "b.tic", "FILE nodediff.152\r\n");
  WriteFile(in / "c.tic", "FILE nodediff.a45\r\n");
  WriteFile(in / "d.tic", "FILE nodediff.052\r\n");

  DeleteTickets(run);

  EXPECT_EQ(support::FilesIn(in), (std::vector<std::string>{"c.tic", "d.tic"}));
}

TEST_F(DisposalTest, LeavesTicketsAloneWhenTicketDeletionIsOff) {
  // The text would match this week's NodeDiff, so only the switch can be what keeps the ticket.
  WriteFile(in / "a.tic", "File NODEDIFF.A52\r\n");

  DeleteTickets(run);

  EXPECT_TRUE(std::filesystem::exists(in / "a.tic"));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DisposalTest, StopsWhenAMatchingTicketCannotBeErased) {
  const support::SmallTmpfs tmpfs(in, "64k");
  if (!tmpfs.mounted) {
    GTEST_SKIP() << tmpfs.whyNot;
  }
  run.config.DeleteTicFiles = true;
  WriteFile(in / "a.tic", "File NODEDIFF.A52\r\n");
  // Remounted only after the ticket is written. It can still be found and read, so the first step
  // to fail is the erase.
  ASSERT_TRUE(tmpfs.RemountReadOnly());

  const int code = support::StopCode([&] { DeleteTickets(run); });

  // The exit code is the I/O result of the failed erase, handed on by CheckIo, not a general
  // failure code.
  EXPECT_EQ(code, 150);
  EXPECT_TRUE(std::filesystem::exists(in / "a.tic"));
  const auto lines = LogLines();
  // One line for the error and one for the file and the system's reason; "Tic deleted." is missing
  // because CheckIo did not return.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("? hh:mm:ss  ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" On: Erase TIC file.")) << lines[0];
  EXPECT_EQ(lines[1], "  hh:mm:ss  File: " + (in / "a.tic").string() + " (Read-only file system)");
}

}  // namespace
}  // namespace disposal
