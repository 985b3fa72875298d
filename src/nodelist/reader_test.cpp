// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nodelist {
namespace {

// A line of a list for the tests: the keyword and number, and the fields after them.
std::string L(const std::string& start) {
  return start + ",Name,Place,Sysop,-Unpublished-,300,CM\r\n";
}

std::vector<std::string> Addresses(const EntryList& list) {
  std::vector<std::string> addresses;
  for (const Entry& entry : list.entries) {
    addresses.push_back(FormatAddress(entry.address) + " " +
                        std::string(KeywordName(entry.keyword)) + " " + std::to_string(entry.line));
  }
  return addresses;
}

// Zone, Region and Host lines are the entries of their own address and begin the net the lines
// after them are nodes of; a Hub is a node of its net.
TEST(NodeListReader, EntriesTakeTheirAddressFromTheLinesBefore) {
  const std::string text = ";A A list\r\n" + L("Zone,2") + L(",20") + L("Region,24") + L(",1") +
                           L("Host,240") + L("Hub,1") + L(",2") + L("Pvt,3") + L("Hold,4") +
                           L("Down,5") + L("Host,241") + L(",1") + L("Zone,3") + L(",7") + "\x1a";
  const EntryList list = ReadEntries(text);
  EXPECT_EQ(Addresses(list), (std::vector<std::string>{
                                 "2:2/0 Zone 2", "2:2/20  3", "2:24/0 Region 4", "2:24/1  5",
                                 "2:240/0 Host 6", "2:240/1 Hub 7", "2:240/2  8", "2:240/3 Pvt 9",
                                 "2:240/4 Hold 10", "2:240/5 Down 11", "2:241/0 Host 12",
                                 "2:241/1  13", "3:3/0 Zone 14", "3:3/7  15"}));
  EXPECT_EQ(list.bad.count, 0);
  EXPECT_EQ(list.entries[0].text, L("Zone,2").substr(0, L("Zone,2").size() - 2));
}

// A point list in the Boss form: each Boss line makes the entries after it points of that node,
// until a line that begins a net. A Point line after a node is a point of that node.
TEST(NodeListReader, PointsBelongToTheirBoss) {
  const std::string text = "Boss,2:280/10\n" + L(",1") + L("Pvt,2") + "Boss,2:280/11\n" + L(",1") +
                           L("Host,281") + L(",3") + L("Point,4") + L("Point,0");
  const EntryList list = ReadEntries(text);
  EXPECT_EQ(Addresses(list),
            (std::vector<std::string>{"2:280/10.1  2", "2:280/10.2 Pvt 3", "2:280/11.1  5",
                                      "0:281/0 Host 6", "0:281/3  7", "0:281/3.4 Point 8"}));
  EXPECT_EQ(list.bad.count, 1);  // point 0 is the node itself: no point
  EXPECT_EQ(list.bad.first, 9);
}

// A line that does not parse is counted, never an entry; a broken line that would have begun a
// net leaves the nodes after it without a place, so they are counted too and are never taken
// for nodes of the net before it.
TEST(NodeListReader, LinesThatAreNoEntriesAreCountedAndPlaceNothing) {
  const std::string text = L(",1") + L("Zone,2") + L(",20") + "Host,240,Broken\r\n" + L(",1") +
                           L(",2") + L("Host,241") + L(",1") + "Nonsense\r\n" + L(",2") +
                           "Boss,2:241\r\n" + L(",1") + "\r\n;\r\n";
  const EntryList list = ReadEntries(text);
  EXPECT_EQ(Addresses(list),
            (std::vector<std::string>{"2:2/0 Zone 2", "2:2/20  3", "2:241/0 Host 7", "2:241/1  8",
                                      "2:241/2  10"}));
  // The node before any net, the broken Host line, its two nodes, the nonsense, the broken Boss
  // line and its point; the blank line and the comment are neither.
  EXPECT_EQ(list.bad.count, 7);
  EXPECT_EQ(list.bad.first, 1);
}

TEST(NodeListReader, LinesThatAreNoEntriesAreReportedOncePerList) {
  EXPECT_EQ(BadLinesMessage("NODELIST.233", {3, 117}),
            "NODELIST.233: 3 lines are not nodelist entries, first at line 117");
  EXPECT_EQ(BadLinesMessage("NODELIST.233", {1, 9}),
            "NODELIST.233: 1 line is not a nodelist entry, at line 9");
  EXPECT_EQ(BadLinesMessage("NODELIST.233", {0, 0}), "");
}

}  // namespace
}  // namespace nodelist
