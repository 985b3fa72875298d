// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What two issues of a NodeList are compared by: the lines in which they differ, read as
// entries on each side, and the changes found among them by address (changes.h). Which lines
// differ is found by reading the two texts side by side (compare.h) or by following the NodeDiff
// that makes the one from the other (edits.h).
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/changes.h"
#include "nodelist/lines.h"
#include "nodelist/reader.h"

namespace nodelist {

// One side of a comparison while its lines are read: the context the lines so far set, the
// lines compared that are no entries, and the entries of those compared with their texts.
struct ComparedSide {
  EntryReader reader;
  std::vector<Entry> entries;  // their texts are set once the reading is done
  std::vector<std::size_t> offsets;
  std::vector<char> texts;
  std::vector<std::string> unplaced;  // entry lines that have no place
};

// Reads `line` as a line compared: its entry is kept, or, when it is none, the line is counted.
// True when it is the first line of the side that is no entry (its number is then the one the
// report gives).
bool CompareLine(ComparedSide& side, const Line& line);
// Reads `line` only for where the entries after it stand.
void FollowLine(ComparedSide& side, std::string_view line);

// Where entries stand after the same lines in both contexts: the zone, the net, and in a point
// list its boss.
bool SamePlaces(const ListContext& a, const ListContext& b);

struct ListComparison {
  // The entries of the lines compared, those of the old list and those of the new; their texts
  // are kept here.
  std::vector<Entry> before;
  std::vector<Entry> after;
  std::vector<char> beforeTexts;
  std::vector<char> afterTexts;
  ListChanges changes;  // its entries are those above
  // The lines of the new list that are not entries, among those compared: what the new issue
  // brought, not what it kept of the old one.
  BadLines bad;

  ListComparison() = default;
  ListComparison(ListComparison&&) = default;
  ListComparison& operator=(ListComparison&&) = default;
  ListComparison(const ListComparison&) = delete;
  ListComparison& operator=(const ListComparison&) = delete;
};

// The changes between the lines compared of the two sides. An entry of the old list whose line
// stands in the new one without a place (below a damaged Zone, Region, Host or Boss line) is no
// removal: no entry of its zone and net is said to be removed, as nothing can be said of them;
// the same holds the other way round for additions.
ListComparison CompareSides(ComparedSide& before, ComparedSide& after);

}  // namespace nodelist
