// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/downlinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"

namespace forward {
namespace {

class Destinations : public support::ScratchTest {
 protected:
  void SetUp() override {
    cfg_.OwnerAddress = "2:280/5";
    MakeFile("NODELIST.233",
             ";A list\r\n"
             "Zone,2,Z,P,S,-Unpublished-,300\r\n"
             "Host,280,H,P,S,-Unpublished-,300\r\n"
             ",1,Listed,P,S,-Unpublished-,300\r\n"
             "Down,10,Gone_For_Now,P,S,-Unpublished-,300\r\n"
             "Hold,11,Holding,P,S,-Unpublished-,300\r\n"
             ",12,Points,P,S,-Unpublished-,300\r\n"
             "Point,3,Its_Point,P,S,-Unpublished-,300\r\n"
             "Host,281,H,P,S,-Unpublished-,300\r\n"
             ",2,Boss_Of_A_List,P,S,-Unpublished-,300\r\n"
             ",3,Boss_Of_None,P,S,-Unpublished-,300\r\n"
             "Boss,2:281/2\r\n"
             "Down,1,Point_Down,P,S,-Unpublished-,300\r\n"
             "Boss,2:281/3\r\n");
  }
  void Forward(const std::string& address, std::uint16_t sections = 1) {
    cfg_.ForwardAddress[cfg_.ForwardCount] = address;
    cfg_.ForwardSections[cfg_.ForwardCount] = sections;
    ++cfg_.ForwardCount;
  }
  std::vector<std::string> Texts(unsigned section = 1) {
    std::vector<DestinationStatus> found;
    EXPECT_EQ(DestinationsIn(cfg_, section, At("NODELIST.233"), found), 0);
    std::vector<std::string> texts;
    for (const DestinationStatus& destination : found) {
      texts.push_back(std::to_string(destination.entry) + " " + destination.configured + ": " +
                      DestinationText(destination, "NODELIST.233"));
    }
    return texts;
  }

  config::ConfigRecord cfg_;
};

// Each destination of the section as the list lists it: a node by its keyword, a point in its
// boss's point list (a Boss list, even an empty one, or Point lines after the node), and a point
// of a node that the list holds no points of by its node's entry.
TEST_F(Destinations, EachAsTheListListsIt) {
  Forward("1");
  Forward("2:280/10");
  Forward("280/11");
  Forward("2:280/99");
  Forward("2:280/12.3");
  Forward("2:280/12.4");
  Forward("2:281/2.1");
  Forward("2:281/2.7");
  Forward("2:280/10.1");
  Forward("2:280/1.5");
  Forward("2:280/98.1");
  Forward("2:281/3.1");
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "1 1: 2:280/1 is listed in NODELIST.233",
                         "2 2:280/10: 2:280/10 is Down in NODELIST.233",
                         "3 280/11: 2:280/11 is Hold in NODELIST.233",
                         "4 2:280/99: 2:280/99 is not listed in NODELIST.233",
                         "5 2:280/12.3: 2:280/12.3 is listed in NODELIST.233",
                         "6 2:280/12.4: 2:280/12.4 is not listed in NODELIST.233",
                         "7 2:281/2.1: 2:281/2.1 is Down in NODELIST.233",
                         "8 2:281/2.7: 2:281/2.7 is not listed in NODELIST.233",
                         "9 2:280/10.1: 2:280/10.1 is Down in NODELIST.233, by its boss 2:280/10",
                         "10 2:280/1.5: 2:280/1.5 is listed in NODELIST.233, by its boss 2:280/1",
                         "11 2:280/98.1: 2:280/98.1 is not listed in NODELIST.233, by its boss "
                         "2:280/98",
                         "12 2:281/3.1: 2:281/3.1 is not listed in NODELIST.233",
                     }));
}

// Only the entries of the section are looked up, and those whose address does not read are
// left to the forward's own warning; a forward that is off or refused has no destinations.
TEST_F(Destinations, OnlyThoseTheForwardWritesTo) {
  Forward("2:280/10", 2);
  Forward("2:280/x");
  Forward("2:280/11", 3);
  EXPECT_EQ(Texts(2), (std::vector<std::string>{"1 2:280/10: 2:280/10 is Down in NODELIST.233",
                                                "3 2:280/11: 2:280/11 is Hold in NODELIST.233"}));
  EXPECT_EQ(Texts(1), (std::vector<std::string>{"3 2:280/11: 2:280/11 is Hold in NODELIST.233"}));
  cfg_.DeleteNodeDiff = true;
  EXPECT_TRUE(Texts(2).empty());
  cfg_.DeleteNodeDiff = false;
  cfg_.OwnerAddress = "nowhere";
  EXPECT_TRUE(Texts(2).empty());
  cfg_.OwnerAddress = "2:280/5";
  std::vector<DestinationStatus> found;
  EXPECT_EQ(DestinationsIn(cfg_, 2, At("NODELIST.240"), found), 2);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace forward
