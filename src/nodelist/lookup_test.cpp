// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "nodelist/reader.h"
#include "support/files.h"
#include "support/scratch.h"

namespace nodelist {
namespace {

const std::string kList =
    ";A Some list\r\n"
    "Zone,2,Europe,Brussels,Ward,-Unpublished-,300,CM\r\n"
    "Region,24,Germany,Berlin,Region_Sysop,-Unpublished-,300,CM\r\n"
    "Host,240,Berlin_Net,Berlin,Host_Sysop,-Unpublished-,300,CM\r\n"
    ",1,Plain,Berlin,A,-Unpublished-,300,CM\r\n"
    "Hub,100,The_Hub,Berlin,Hub_Sysop,-Unpublished-,300,CM\r\n"
    "Down,120,Downed,Potsdam,B,-Unpublished-,300,CM\r\n"
    "Host,241,Other_Net,Bonn,C,-Unpublished-,300,CM\r\n"
    ",120,Same_Number,Bonn,D,-Unpublished-,300,CM\r\n"
    "Boss,2:240/120\r\n"
    ",1,A_Point,Potsdam,E,-Unpublished-,300\r\n"
    "\x1a";

std::string Lines(const std::vector<Found>& found) {
  std::string lines;
  for (const Found& each : found) {
    lines += std::to_string(each.entry.line) + " ";
  }
  return lines;
}

TEST(NodeListLookup, EntriesComeWithTheirZoneRegionHostAndHub) {
  const std::vector<Address> asked = {{2, 240, 120, 0}, {2, 240, 120, 1}, {2, 240, 0, 0},
                                      {2, 241, 121, 0}, {2, 2, 0, 0},     {2, 241, 120, 0}};
  const std::vector<std::vector<Found>> found = LookUpInText(kList, asked);
  ASSERT_EQ(found.size(), asked.size());

  ASSERT_EQ(Lines(found[0]), "7 ");
  const Found& node = found[0][0];
  EXPECT_EQ(node.entry.keyword, Keyword::kDown);
  EXPECT_EQ(node.entry.text, "Down,120,Downed,Potsdam,B,-Unpublished-,300,CM");
  ASSERT_TRUE(node.zone && node.region && node.host && node.hub);
  EXPECT_EQ(node.zone->line, 2);
  EXPECT_EQ(node.region->line, 3);
  EXPECT_EQ(node.host->line, 4);
  EXPECT_EQ(node.hub->line, 6);
  EXPECT_FALSE(node.boss);

  ASSERT_EQ(Lines(found[1]), "11 ");  // the point, under its Boss line
  EXPECT_EQ(found[1][0].boss, (Address{2, 240, 120, 0}));

  ASSERT_EQ(Lines(found[2]), "4 ");  // a host's own entry
  EXPECT_EQ(found[2][0].host->line, 4);
  EXPECT_FALSE(found[2][0].hub);

  EXPECT_EQ(Lines(found[3]), "");  // not listed
  ASSERT_EQ(Lines(found[4]), "2 ");
  EXPECT_FALSE(found[4][0].region);

  // The next net, read too: its own host, and no hub of the net before.
  ASSERT_EQ(Lines(found[5]), "9 ");
  EXPECT_EQ(found[5][0].host->line, 8);
  EXPECT_FALSE(found[5][0].hub);
}

// A list of random shape: zones, regions, nets, hubs and nodes with numbers that repeat, point
// lists, comments, blank lines, keywords in other cases and broken lines of every kind, so that
// the nets a lookup passes over hold all that the ones it reads hold.
std::string RandomList(std::mt19937& random) {
  const auto n = [&random](unsigned below) { return std::to_string(random() % below); };
  const std::string fields = ",Name,Place,Sysop,-Unpublished-,300,CM";
  std::string text;
  const int lines = static_cast<int>(random() % 300);
  for (int i = 0; i < lines; ++i) {
    switch (random() % 24) {
      case 0:
        text += "Zone," + n(3) + fields;
        break;
      case 1:
        text += "Region," + n(5) + fields;
        break;
      case 2:
      case 3:
        text += (random() % 2 ? "Host," : "HOST,") + n(6) + fields;
        break;
      case 4:
        text += "Hub," + n(9) + fields;
        break;
      case 5:
        text += "Boss," + n(3) + ":" + n(6) + "/" + n(9);
        break;
      case 6:
        text += "Point," + n(4) + fields;
        break;
      case 7:
        text += ";S comment";
        break;
      case 8:
        text += "";
        break;
      case 9:
        text += "Host," + n(6) + ",Broken";
        break;
      case 10:
        text += std::string(random() % 2 ? "Zone" : "Region") + ",x" + fields;
        break;
      case 11:
        text += random() % 2 ? "Boss,2:3" : "Hub";
        break;
      case 12:
        text += "Hold," + n(9) + fields;
        break;
      case 13:
        text += "Hostile," + n(6) + fields;
        break;
      default:
        text += std::string(random() % 4 ? "," : "Pvt,") + n(9) + fields;
        break;
    }
    text += random() % 8 ? "\r\n" : "\n";
  }
  return text;
}

// A lookup reads only the nets of the addresses asked, yet finds every entry the reader of the
// whole list finds there, at the same lines, and nothing else.
TEST(NodeListLookup, FindsWhatTheWholeListsReaderFinds) {
  std::mt19937 random(233);
  for (int round = 0; round < 400; ++round) {
    const std::string text = RandomList(random);
    std::map<Address, std::string> want;
    for (const Entry& entry : ReadEntries(text).entries) {
      want[entry.address] += std::to_string(entry.line) + " ";
    }
    std::vector<Address> asked;
    for (const auto& [address, lines] : want) {
      asked.push_back(address);
    }
    asked.push_back({2, 5, 77, 0});  // never listed
    for (const Address& address : asked) {
      const std::vector<std::vector<Found>> found = LookUpInText(text, {address});
      ASSERT_EQ(Lines(found[0]), want[address])
          << FormatAddress(address) << " in round " << round << ":\n"
          << text;
    }
    // All at once, as the run asks for its forward destinations.
    const std::vector<std::vector<Found>> all = LookUpInText(text, asked);
    for (std::size_t i = 0; i < asked.size(); ++i) {
      ASSERT_EQ(Lines(all[i]), want[asked[i]]) << FormatAddress(asked[i]) << " round " << round;
    }
  }
}

// The file is read stretch by stretch: what it finds is what the text gives.
TEST(NodeListLookup, AFileGivesWhatItsTextGives) {
  support::Scratch scratch;
  support::WriteFile(scratch.Path("NODELIST.233"), kList);
  std::vector<std::vector<Found>> found;
  ASSERT_EQ(LookUpInFile(scratch.Path("NODELIST.233"), {{2, 240, 120, 1}}, found), 0);
  ASSERT_EQ(Lines(found[0]), "11 ");
  EXPECT_EQ(found[0][0].entry.text, ",1,A_Point,Potsdam,E,-Unpublished-,300");
  EXPECT_EQ(LookUpInFile(scratch.Path("NODELIST.240"), {{2, 240, 120, 1}}, found), 2);
}

}  // namespace
}  // namespace nodelist
