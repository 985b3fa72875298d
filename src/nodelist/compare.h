// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The changes between two issues of a NodeList, read side by side. Where the two texts are the
// same in the same context nothing changed, and those lines are passed over unread; only the
// lines in which they differ are read as entries, and compared by address (changes.h).
#include <string_view>
#include <vector>

#include "nodelist/changes.h"
#include "nodelist/reader.h"

namespace nodelist {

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

// The lines compared are those a line by line comparison of each part of the lists (a zone,
// region, net or point list, from the line that begins it) finds different, and every line of
// a part whose context differs (a Host line renumbered moves every node after it). An entry of
// the old list whose line stands in the new one without a place (below a damaged Zone, Region,
// Host or Boss line) is no removal: its zone and net are not said to have lost an entry, as
// nothing can be said of them; the same holds the other way round for additions.
ListComparison CompareListTexts(std::string_view before, std::string_view after);
// The same for two list files, each read through a window. Answers a DOS I/O result code.
[[nodiscard]] int CompareListFiles(std::string_view beforeName, std::string_view afterName,
                                   ListComparison& comparison);

}  // namespace nodelist
