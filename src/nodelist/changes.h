// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What changed between two issues of a NodeList, entry by entry: an address listed only in the
// new one was added, one listed only in the old one removed, one whose line differs changed
// (an entry moved to another net is thus removed and added), and the lines the log shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/reader.h"

namespace nodelist {

enum class ChangeKind { kAdded, kRemoved, kChanged };

struct Change {
  ChangeKind kind = ChangeKind::kChanged;
  const Entry* before = nullptr;  // in the old list: removed and changed
  const Entry* after = nullptr;   // in the new list: added and changed
};

struct ListChanges {
  std::vector<Change> changes;  // by address
  std::int64_t added = 0;
  std::int64_t removed = 0;
  std::int64_t changed = 0;
};

// The changes from `before` to `after`. An address listed more than once in a list is matched
// occurrence by occurrence, in list order.
ListChanges CompareEntries(const std::vector<Entry>& before, const std::vector<Entry>& after);

// "NODELIST.233: 4 nodes added, 2 removed, 3 changed".
std::string ChangeSummary(std::string_view listName, const ListChanges& changes);
// "  1337:3/120 added (Some_BBS, Somewhere)", "  1337:3/101 removed", or
// "  1337:3/117 changed: Hold -> (none); flags IBN -> IBN,INA:bbs.example.net": each field that
// differs, by name (the keyword without one), an empty one shown as "(none)".
std::string ChangeDetail(const Change& change);

struct ChangeLines {
  std::vector<std::string> lines;  // the summary, the details, and the count of the rest
  std::size_t details = 0;         // how many details are among them
};
// The summary and at most `detailLimit` details, then "  ... and N more changes not shown".
ChangeLines ChangeLogLines(std::string_view listName, const ListChanges& changes,
                           std::size_t detailLimit);

}  // namespace nodelist
