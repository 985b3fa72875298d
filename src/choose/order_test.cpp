// SPDX-License-Identifier: GPL-2.0-or-later
#include "choose/order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace choose {
namespace {

struct DayCase {
  std::uint16_t year;
  std::uint16_t day;
  unsigned next;
};

TEST(NextDayNumber, SevenDaysLaterWithinTheYear) {
  const DayCase cases[] = {
      {1994, 358, 365}, {1994, 359, 1}, {1996, 359, 366}, {1996, 362, 3}, {1995, 3, 10},
      {1995, 45, 52},   {2000, 360, 1}, {2023, 365, 7},   {2024, 366, 7}, {1997, 1, 8},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(NextDayNumber(c.year, c.day), c.next) << c.year << " day " << c.day;
  }
}

// The days the pairing by header looks at, past the year's end by the rule of the year of the
// current list: a year that is a multiple of four has 366 days.
TEST(DayNumberAfter, WeeksAheadAcrossTheYearsEnd) {
  const struct {
    std::uint16_t year;
    std::uint16_t day;
    unsigned days;
    unsigned after;
  } cases[] = {
      {2025, 17, 42, 59},    {2025, 59, 56, 115}, {2025, 360, 14, 9},  {2024, 360, 14, 8},
      {2025, 1, 364, 365},   {2024, 1, 364, 365}, {2024, 3, 364, 1},   {2025, 365, 364, 364},
      {2024, 366, 364, 364}, {2025, 311, 7, 318}, {2025, 358, 7, 365}, {2025, 359, 7, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumberAfter(c.year, c.day, c.days), c.after)
        << c.year << " day " << c.day << " + " << c.days;
  }
}

// Seven days on, or every week up to a year on; the year changes where the day number starts
// again.
TEST(DaysTried, OneWeekOrFiftyTwo) {
  EXPECT_EQ(DaysTried(false, Day{2025, 360}), (std::vector<Day>{{2026, 2}}));
  const std::vector<Day> days = DaysTried(true, Day{2025, 345});
  ASSERT_EQ(days.size(), 52u);
  EXPECT_EQ(days[0], (Day{2025, 352}));
  EXPECT_EQ(days[1], (Day{2025, 359}));
  EXPECT_EQ(days[2], (Day{2026, 1}));
  EXPECT_EQ(days[51], (Day{2026, 344}));
  EXPECT_EQ(DaysTried(true, Day{2024, 1})[51], (Day{2024, 365}));
}

Candidate Unpack(const std::string& name) {
  return {Step::kUnpack, name};
}
Candidate Unpacked(const std::string& name) {
  return {Step::kUnpacked, name};
}
Candidate Plain(const std::string& name) {
  return {Step::kPlain, name};
}
Candidate LetterNamed(const std::string& name) {
  return {Step::kLetterNamed, name};
}
Candidate Member(const std::string& name) {
  return {Step::kMember, name};
}
Candidate Held(const std::string& name) {
  return {Step::kHeld, name};
}

// On a day: the archives go to the unpacker first, so that the plain NodeDiff they hold is
// there when NAME.NNN is tried; then the letter-named NodeDiffs as they are, by the search;
// last what an archive holds that no other file gave.
TEST(CandidatesOn, TheDaysFilesInThePairingOrder) {
  const std::vector<DiffFile> files = {
      {"NODEDIFF.A52", true, false},  {"NODEDIFF.c52", false, false},
      {"NODEDIFF.Z52", true, true},   {"NODEDIFF.d52", false, false},
      {"NODEDIFF.052", false, false}, {"NODEDIFF.AB2", false, false},
      {"NODEDIFF.e59", false, false}, {"NODEDIFF.Y59", true, false},
  };
  const struct {
    const char* what;
    bool pairByHeader;
    std::vector<Candidate> order;
  } cases[] = {
      {"without PairByHeader every letter-named file of the day is unpacked, then NAME.NNN",
       false,
       {Unpack("NODEDIFF.A52"), Unpack("NODEDIFF.c52"), Unpack("NODEDIFF.Z52"),
        Unpack("NODEDIFF.d52"), Plain("NODEDIFF.052"), Held("NODEDIFF.A52"), Held("NODEDIFF.Z52")}},
      {"with PairByHeader the archives once, NAME.NNN, then the letter-named NodeDiffs",
       true,
       {Unpack("NODEDIFF.A52"), Unpacked("NODEDIFF.Z52"), Plain("NODEDIFF.052"),
        LetterNamed("NODEDIFF.c52"), LetterNamed("NODEDIFF.d52"), Held("NODEDIFF.A52")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CandidatesOn(OrderInput{"NODEDIFF", c.pairByHeader, files}, Day{2026, 52}), c.order);
  }
  // After the unpacking the copies an archive gave are tried after the files that arrived.
  EXPECT_EQ(CandidatesOn(OrderInput{"tqwnet",
                                    true,
                                    {{"tqwnet.z15", true, true, true},
                                     {"tqwnet.a15", false, false, false},
                                     {"tqwnet.d15", false, false, true}}},
                         Day{2025, 115}),
            (std::vector<Candidate>{Unpacked("tqwnet.z15"), Plain("tqwnet.115"),
                                    LetterNamed("tqwnet.d15"), Member("tqwnet.a15")}));
  // NAME.NNN is tried whether or not it lies there: an unpacker may just have made it.
  EXPECT_EQ(CandidatesOn(OrderInput{"tqwnet", true, {}}, Day{2026, 3}),
            std::vector<Candidate>{Plain("tqwnet.003")});
  // A base name with a "." of its own keeps it: the extension is the part after the last ".".
  EXPECT_EQ(
      CandidatesOn(OrderInput{"fido.net", true, {{"fido.net.d15", false, false}}}, Day{2026, 15}),
      (std::vector<Candidate>{Plain("fido.net.015"), LetterNamed("fido.net.d15")}));
}

// A full list is imported from when its header announces its own day, newer than the current
// list's; the newest first, the search's order among lists of one day.
TEST(ListsToImport, NewerOwnDayListsNewestFirst) {
  const std::string header = ";A FidoNet Nodelist for Friday, March 6, 2026 -- Day number 065 : 1";
  const std::string nameless = ";A  Nodelist for Friday, March 6, 2026 -- Day number 065 : 1";
  EXPECT_EQ(OwnDay("NODELIST.065", header, false), (Day{2026, 65}));
  EXPECT_EQ(OwnDay("NODELIST.072", header, false), std::nullopt);
  EXPECT_EQ(OwnDay("NODELIST.Z65", header, false), std::nullopt);
  EXPECT_EQ(OwnDay("NODELIST.065", nameless, false), std::nullopt);
  EXPECT_EQ(OwnDay("NODELIST.065", nameless, true), (Day{2026, 65}));

  const std::vector<ArrivedList> lists = {
      {"NODELIST.059", Day{2026, 59}},  {"NODELIST.031", Day{2026, 31}},
      {"NODELIST.BAD", std::nullopt},   {"NODELIST.065", Day{2026, 65}},
      {"nodelist.059", Day{2026, 59}},  {"NODELIST.045", Day{2026, 45}},
      {"NODELIST.359", Day{2025, 359}},
  };
  EXPECT_EQ(ListsToImport(lists, Day{2026, 45}),
            (std::vector<std::string>{"NODELIST.065", "NODELIST.059", "nodelist.059"}));
  EXPECT_EQ(ListsToImport(lists, Day{2025, 300}),
            (std::vector<std::string>{"NODELIST.065", "NODELIST.059", "nodelist.059",
                                      "NODELIST.045", "NODELIST.031", "NODELIST.359"}));
  EXPECT_TRUE(ListsToImport(lists, Day{2026, 65}).empty());
}

}  // namespace
}  // namespace choose
