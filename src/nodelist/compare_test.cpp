// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nodelist/changes_test_support.h"
#include "nodelist/edits.h"
#include "support/files.h"
#include "support/scratch.h"

namespace nodelist {
namespace {

// What a comparison found, as the log would show it in full.
struct Found {
  std::vector<std::string> details;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  std::int64_t changed = 0;
  BadLines bad;
};

Found Of(const ListComparison& comparison) {
  return {Details(comparison.changes), comparison.changes.added, comparison.changes.removed,
          comparison.changes.changed, comparison.bad};
}

void ExpectSameChanges(const Found& a, const Found& b) {
  EXPECT_EQ(a.details, b.details);
  EXPECT_EQ(a.added, b.added);
  EXPECT_EQ(a.removed, b.removed);
  EXPECT_EQ(a.changed, b.changed);
}

void ExpectSame(const Found& a, const Found& b) {
  ExpectSameChanges(a, b);
  EXPECT_EQ(a.bad.count, b.bad.count);
  EXPECT_EQ(a.bad.first, b.bad.first);
}

// The reference: every entry of both lists, compared by address (the lines that are no entries
// it does not tell).
Found Reference(const std::string& before, const std::string& after) {
  const EntryList old = ReadEntries(before);
  const EntryList now = ReadEntries(after);
  const ListChanges changes = CompareEntries(old.entries, now.entries);
  return {Details(changes), changes.added, changes.removed, changes.changed, {}};
}

bool HasDuplicateAddress(const std::string& text) {
  std::map<Address, int> seen;
  for (const Entry& entry : ReadEntries(text).entries) {
    if (++seen[entry.address] == 2) {
      return true;
    }
  }
  return false;
}

// An edit of one line, as the engine hands it over: a line of the old list copied or deleted,
// or a line of the NodeDiff added.
struct Step {
  Edit edit;
  std::string line;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

// Feeds the steps to `edits` as the engine does: runs of the same edit as whole lines, or, now
// and then, line by line.
void Feed(ListEdits& edits, const std::vector<Step>& steps, std::mt19937& random) {
  std::size_t i = 0;
  while (i < steps.size()) {
    std::size_t j = i;
    std::string run;
    while (j < steps.size() && steps[j].edit == steps[i].edit && j - i < 1 + random() % 40) {
      run += steps[j++].line + "\r\n";
    }
    if (random() % 4 == 0) {
      for (std::size_t k = i; k < j; ++k) {
        EditLine(edits, steps[k].edit, steps[k].line);
      }
    } else {
      EditLines(edits, steps[i].edit, run);
    }
    i = j;
  }
}

// A random list of zones, regions, nets, hubs and nodes (node numbers distinct in the list),
// with comments, 4D Point lines after some nodes and a point list of a Boss at the end.
class RandomList {
 public:
  explicit RandomList(std::uint32_t seed) : random_(seed) {}

  std::string Node(const char* keyword, unsigned number) {
    static const char* const kNames[] = {"Quiet_Room", "Old_Mill", "Iron_Gate", "The_Attic"};
    static const char* const kFlags[] = {"CM,IBN", "XA,V34", "MO", "CM,INA:bbs.example.net"};
    return std::string(keyword) + "," + std::to_string(number) + "," + kNames[random_() % 4] +
           ",Somewhere," + "Sysop_" + std::to_string(random_() % 100) + ",-Unpublished-,300," +
           kFlags[random_() % 4];
  }

  std::vector<std::string> List(unsigned nets) {
    std::vector<std::string> lines = {";A Random Nodelist for Friday -- Day number 045 : 00000",
                                      ";S a comment"};
    unsigned net = 10;
    // Node numbers run on over the nets, so that a net whose Host line goes adds its nodes to
    // the net before without two of one address.
    unsigned node = 0;
    for (unsigned zone = 1; zone <= 2; ++zone) {
      lines.push_back(Node("Zone", zone));
      lines.push_back(Node("Region", zone * 10));
      for (unsigned n = 0; n < nets; ++n) {
        net += 1 + random_() % 3;
        lines.push_back(Node(random_() % 8 == 0 ? "Region" : "Host", net));
        const unsigned count = 1 + random_() % 12;
        for (unsigned k = 0; k < count; ++k) {
          node += 1 + random_() % 4;
          static const char* const kKeywords[] = {"", "", "", "Hub", "Pvt", "Hold", "Down"};
          lines.push_back(Node(kKeywords[random_() % 7], node));
          if (random_() % 10 == 0) {
            lines.push_back(Node("Point", 1 + random_() % 5));
          }
          if (random_() % 15 == 0) {
            lines.push_back(";S about this node");
          }
        }
      }
    }
    lines.push_back("Boss,2:" + std::to_string(net) + "/1");
    for (unsigned p = 1; p <= 4; ++p) {
      lines.push_back(Node("", p));
    }
    return lines;
  }

  // Each line after the header is copied, deleted, replaced by a new version of itself (the
  // same keyword and number, other fields), or has a new line put before it; now and then a
  // Host line is renumbered, which moves its nodes.
  std::vector<Step> Week(const std::vector<std::string>& old, unsigned percent) {
    std::vector<Step> steps = {{Edit::kDeleted, old[0]},
                               {Edit::kAdded, ";A Random Nodelist -- Day number 052 : 00000"}};
    for (std::size_t i = 1; i < old.size(); ++i) {
      const std::string& line = old[i];
      const unsigned roll = random_() % 100;
      if (roll >= percent || line.front() == ';' || line.starts_with("Boss")) {
        steps.push_back({Edit::kCopied, line});
        continue;
      }
      const std::size_t comma = line.find(',');
      const std::string keyword = line.substr(0, comma);
      switch (random_() % 4) {
        case 0:
          steps.push_back({Edit::kDeleted, line});
          break;
        case 1:
          steps.push_back({Edit::kDeleted, line});
          if (keyword == "Host" && random_() % 2 == 0) {
            steps.push_back({Edit::kAdded, Node("Host", 5000 + static_cast<unsigned>(i))});
          } else {
            const std::size_t number = line.find(',', comma + 1);
            steps.push_back({Edit::kAdded, line.substr(0, number) + Node("", 0).substr(2)});
          }
          break;
        case 2:
          steps.push_back({Edit::kAdded, Node(random_() % 2 == 0 ? "" : "Host",
                                              7000 + static_cast<unsigned>(i))});
          steps.push_back({Edit::kCopied, line});
          break;
        default:
          steps.push_back({Edit::kCopied, line});
      }
    }
    return steps;
  }

  std::mt19937& Random() { return random_; }

 private:
  std::mt19937 random_;
};

std::pair<std::string, std::string> Lists(const std::vector<Step>& steps) {
  std::vector<std::string> before;
  std::vector<std::string> after;
  for (const Step& step : steps) {
    if (step.edit != Edit::kAdded) {
      before.push_back(step.line);
    }
    if (step.edit != Edit::kDeleted) {
      after.push_back(step.line);
    }
  }
  return {Joined(before), Joined(after)};
}

// Both ways of finding the lines that differ, the texts side by side and the NodeDiff's edits
// followed, find what comparing every entry of the two lists finds: random weeks of random
// lists, with renumbered, inserted and removed nets, moved nodes, Point lines and a point list.
TEST(ListComparison, FindsWhatComparingEveryEntryFinds) {
  int compared = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    RandomList random(seed);
    const std::vector<std::string> old = random.List(1 + seed % 30);
    const std::vector<Step> steps = random.Week(old, 1 + seed % 40);
    const auto [before, after] = Lists(steps);
    if (HasDuplicateAddress(before) || HasDuplicateAddress(after)) {
      continue;  // occurrences of one address may pair otherwise: no reference for them
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Found reference = Reference(before, after);
    const Found texts = Of(CompareListTexts(before, after));
    ExpectSameChanges(texts, reference);
    ListEdits edits;
    Feed(edits, steps, random.Random());
    ExpectSame(Of(CompareEdits(edits)), texts);
    ++compared;
  }
  EXPECT_GT(compared, 250);
}

// Lists larger than the windows they are read through, with lines across each read's edge,
// give what the texts give.
class ListComparisonFiles : public support::ScratchTest {};

TEST_F(ListComparisonFiles, ReadThroughWindowsTheyGiveWhatTheTextsGive) {
  for (std::uint32_t seed : {7u, 8u}) {
    RandomList random(seed);
    const std::vector<std::string> old = random.List(1200);
    const auto [before, after] = Lists(random.Week(old, seed == 7 ? 2 : 30));
    ASSERT_GT(before.size(), 3 * 128 * 1024u);
    MakeFile("NODELIST.045", before);
    MakeFile("NODELIST.052", after);
    ListComparison comparison;
    ASSERT_EQ(CompareListFiles(At("NODELIST.045"), At("NODELIST.052"), comparison), 0);
    const Found found = Of(comparison);
    ExpectSame(found, Of(CompareListTexts(before, after)));
    EXPECT_FALSE(found.details.empty());
  }
  ListComparison comparison;
  EXPECT_EQ(CompareListFiles(At("NODELIST.045"), At("missing"), comparison), 2);
}

// A line that the new list alone has damaged, whose entries are then without a place, is
// counted among the lines that are no entries, and the entries under it are not said to be
// removed; mended, the entries under it are not said to be added. Lines that are no entries
// and were there before are not counted again.
TEST(ListComparison, EntriesWithoutAPlaceAreNeitherRemovedNorAdded) {
  const std::string head =
      ";A list\r\nZone,2,Z,P,S,-Unpublished-,300\r\nHost,280,H,P,S,-Unpublished-,300\r\n"
      ",1,A,P,S,-Unpublished-,300\r\n,2,B,P,S,-Unpublished-,300\r\n";
  const std::string net =
      "Host,281,H,P,S,-Unpublished-,300\r\n,1,C,P,S,-Unpublished-,300\r\n"
      ",2,D,P,S,-Unpublished-,300\r\n";
  const std::string damaged =
      "Host,28I,H,P,S,-Unpublished-,300\r\n,1,C,P,S,-Unpublished-,300\r\n"
      ",2,D,P,S,-Unpublished-,300\r\n";
  const std::string tail = "Host,282,H,P,S,-Unpublished-,300\r\n,5,E,P,S,-Unpublished-,300\r\n";
  const struct {
    const char* what;
    std::string before;
    std::string after;
    std::vector<std::string> details;
    BadLines bad;
  } cases[] = {
      {"a Host line damaged", head + net + tail, head + damaged + tail, {}, {3, 6}},
      {"a Host line damaged, a node removed elsewhere",
       head + net + tail,
       head + damaged + "Host,282,H,P,S,-Unpublished-,300\r\n",
       {"  2:282/5 removed"},
       {3, 6}},
      {"a Host line mended", head + damaged + tail, head + net + tail, {}, {}},
      {"garbage kept and garbage brought",
       head + "garbage\r\n" + tail,
       head + "garbage\r\n" + tail + ",6,F\r\n",
       {},
       {1, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Found found = Of(CompareListTexts(c.before, c.after));
    EXPECT_EQ(found.details, c.details);
    EXPECT_EQ(found.bad.count, c.bad.count);
    EXPECT_EQ(found.bad.first, c.bad.first);
  }
}

}  // namespace
}  // namespace nodelist
