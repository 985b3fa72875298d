// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/changes.h"
#include "nodelist/changes_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodelist {
namespace {

const std::string kHead =
    ";A tqwNet list\r\nZone,1337,ZC,Ramsgate,Christian,-Unpublished-,9600,CM\r\n"
    "Host,3,Net_3,Somewhere,Host_Sysop,-Unpublished-,9600,CM\r\n";

// Added and removed by address, changed by the line's text at the same address, each field that
// differs named; an entry moved to another net is removed from the one and added to the other.
TEST(NodeListChanges, AddedRemovedAndChangedByAddress) {
  const std::string before = kHead +
                             ",101,Gone_BBS,Away,Someone,-Unpublished-,300,CM\r\n"
                             "Hold,117,Held_BBS,Here,Sysop,-Unpublished-,300,IBN\r\n"
                             ",118,Same_BBS,Here,Sysop,-Unpublished-,300,IBN\r\n"
                             ",119,Mover,Here,Sysop,-Unpublished-,300,IBN\r\n"
                             ",121,Commas,Here,Sysop,-Unpublished-,300\r\n";
  const std::string after = kHead +
                            ",117,Held_BBS,Here,Sysop,-Unpublished-,300,IBN,INA:bbs.example.net\r\n"
                            ",118,Same_BBS,Here,Sysop,-Unpublished-,300,IBN\r\n"
                            ",120,Some_BBS,Somewhere,New_Sysop,-Unpublished-,300,CM\r\n"
                            ",121,Commas,Here,Sysop,-Unpublished-,300,\r\n"
                            "Host,4,Net_4,There,Other,-Unpublished-,9600,CM\r\n"
                            ",119,Mover,There,Sysop,-Unpublished-,300,IBN\r\n";
  const EntryList old = ReadEntries(before);
  const EntryList now = ReadEntries(after);
  const ListChanges changes = CompareEntries(old.entries, now.entries);
  EXPECT_EQ(Details(changes),
            (std::vector<std::string>{
                "  1337:3/101 removed",
                "  1337:3/117 changed: Hold -> (none); flags IBN -> IBN,INA:bbs.example.net",
                "  1337:3/119 removed",
                "  1337:3/120 added (Some_BBS, Somewhere)",
                "  1337:3/121 changed: line ,121,Commas,Here,Sysop,-Unpublished-,300 -> "
                ",121,Commas,Here,Sysop,-Unpublished-,300,",
                "  1337:4/0 added (Net_4, There)",
                "  1337:4/119 added (Mover, There)",
            }));
  EXPECT_EQ(ChangeSummary("NODELIST.233", changes),
            "NODELIST.233: 3 nodes added, 2 removed, 2 changed");
  EXPECT_TRUE(CompareEntries(old.entries, old.entries).changes.empty());
}

// Every field a change can touch is named, and an empty one shows as "(none)".
TEST(NodeListChanges, EachFieldThatDiffersIsNamed) {
  const std::string before = kHead + ",5,Name,Place,Sysop,1-2-3,300,CM\r\n";
  const std::string after = kHead + "Down,5,Other_Name,Other_Place,New_Sysop,,9600,CM,MO\r\n";
  const EntryList old = ReadEntries(before);
  const EntryList now = ReadEntries(after);
  EXPECT_EQ(Details(CompareEntries(old.entries, now.entries)),
            (std::vector<std::string>{
                "  1337:3/5 changed: (none) -> Down; name Name -> Other_Name; location Place -> "
                "Other_Place; sysop Sysop -> New_Sysop; phone 1-2-3 -> (none); speed 300 -> "
                "9600; flags CM -> CM,MO"}));
}

// An address a list gives twice (a Zone and a Region of the same number) is matched occurrence
// by occurrence: a third occurrence is added, not a change of the others.
TEST(NodeListChanges, AnAddressListedTwiceIsMatchedInListOrder) {
  const std::string before =
      "Zone,1337,ZC,Here,Sysop,-Unpublished-,9600,CM\r\n"
      "Region,1337,RC,Here,Sysop,-Unpublished-,9600,CM\r\n";
  const std::string after = before + "Host,1337,Net,Here,Sysop,-Unpublished-,9600,CM\r\n";
  const EntryList old = ReadEntries(before);
  const EntryList now = ReadEntries(after);
  const ListChanges changes = CompareEntries(old.entries, now.entries);
  EXPECT_EQ(Details(changes), (std::vector<std::string>{"  1337:1337/0 added (Net, Here)"}));
  EXPECT_EQ(changes.added, 1);
  EXPECT_EQ(changes.changed, 0);
}

// The log gets the summary and at most the details asked for, then the count of the rest.
TEST(NodeListChanges, LogLinesStopAtTheLimitWithACountOfTheRest) {
  std::string before = kHead;
  for (int node = 1; node <= 5; ++node) {
    before += "," + std::to_string(node) + ",N,P,S,-Unpublished-,300\r\n";
  }
  const std::string after = kHead + ",9,New,Place,S,-Unpublished-,300\r\n";
  const EntryList old = ReadEntries(before);
  const EntryList now = ReadEntries(after);
  const ListChanges changes = CompareEntries(old.entries, now.entries);
  const ChangeLines three = ChangeLogLines("NODELIST.233", changes, 3);
  EXPECT_EQ(three.lines,
            (std::vector<std::string>{"NODELIST.233: 1 node added, 5 removed, 0 changed",
                                      "  1337:3/1 removed", "  1337:3/2 removed",
                                      "  1337:3/3 removed", "  ... and 3 more changes not shown"}));
  EXPECT_EQ(three.details, 3u);
  const ChangeLines all = ChangeLogLines("NODELIST.233", changes, 6);
  EXPECT_EQ(all.lines.size(), 7u);
  EXPECT_EQ(all.lines.back(), "  1337:3/9 added (New, Place)");
  EXPECT_EQ(ChangeLogLines("NODELIST.233", changes, 0).lines,
            (std::vector<std::string>{"NODELIST.233: 1 node added, 5 removed, 0 changed",
                                      "  ... and 6 more changes not shown"}));
}

}  // namespace
}  // namespace nodelist
