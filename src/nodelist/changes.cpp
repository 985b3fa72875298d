// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/changes.h"

#include <algorithm>
#include <array>

namespace nodelist {
namespace {

// The entries in address order, each address's occurrences in list order.
std::vector<const Entry*> ByAddress(const std::vector<Entry>& entries) {
  std::vector<const Entry*> sorted;
  // The pointers refer into the caller's vector, so that vector must outlive them and must not be
  // resized meanwhile.
  sorted.reserve(entries.size());
  for (const Entry& entry : entries) {
    sorted.push_back(&entry);
  }
  const auto byAddress = [](const Entry* a, const Entry* b) { return a->address < b->address; };
  // A list mostly is in address order already.
  if (!std::is_sorted(sorted.begin(), sorted.end(), byAddress)) {
    // The sort has to be stable: CompareEntries pairs repeated addresses by position, so swapping
    // equal ones would report false changes.
    std::stable_sort(sorted.begin(), sorted.end(), byAddress);
  }
  return sorted;
}

std::string Shown(std::string_view field) {
  return field.empty() ? std::string("(none)") : std::string(field);
}

std::string Nodes(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " node" : " nodes");
}

}  // namespace

// Walks both sorted lists in step, as a merge does, always taking the lower address first. The
// changes point into `before` and `after`, so both vectors must stay alive and unmodified while
// the result is used.
ListChanges CompareEntries(const std::vector<Entry>& before, const std::vector<Entry>& after) {
  const std::vector<const Entry*> old = ByAddress(before);
  const std::vector<const Entry*> now = ByAddress(after);
  ListChanges result;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old.size() || j < now.size()) {
    // The end tests come first so that neither index is read past its list. With an address twice
    // in the old list and three times in the new, two pairs match, and the third is then below the
    // next old address, or the old list is used up, so it counts as added.
    if (j == now.size() || (i < old.size() && old[i]->address < now[j]->address)) {
      result.changes.push_back({ChangeKind::kRemoved, old[i++], nullptr});
      ++result.removed;
    } else if (i == old.size() || now[j]->address < old[i]->address) {
      result.changes.push_back({ChangeKind::kAdded, nullptr, now[j++]});
      ++result.added;
    } else {
      if (old[i]->text != now[j]->text) {
        result.changes.push_back({ChangeKind::kChanged, old[i], now[j]});
        ++result.changed;
      }
      ++i;
      ++j;
    }
  }
  return result;
}

std::string ChangeSummary(std::string_view listName, const ListChanges& changes) {
  // Only the first count carries the noun: 1, 5 and 0 give "1 node added, 5 removed, 0 changed".
  return std::string(listName) + ": " + Nodes(changes.added) + " added, " +
         std::to_string(changes.removed) + " removed, " + std::to_string(changes.changed) +
         " changed";
}

std::string ChangeDetail(const Change& change) {
  if (change.kind == ChangeKind::kRemoved) {
    // Returns before `after` is read, which is null for a removed entry.
    return "  " + FormatAddress(change.before->address) + " removed";
  }
  const EntryFields now = ParseLine(change.after->text).fields;
  if (change.kind == ChangeKind::kAdded) {
    return "  " + FormatAddress(change.after->address) + " added (" + std::string(now.name) + ", " +
           std::string(now.location) + ")";
  }
  const EntryFields old = ParseLine(change.before->text).fields;
  // The order here is the order in the log line.
  const std::array<std::pair<std::string_view, std::string_view EntryFields::*>, 8> fields = {{
      {"", &EntryFields::keyword},
      {"number", &EntryFields::number},
      {"name", &EntryFields::name},
      {"location", &EntryFields::location},
      {"sysop", &EntryFields::sysop},
      {"phone", &EntryFields::phone},
      {"speed", &EntryFields::speed},
      {"flags", &EntryFields::flags},
  }};
  std::string detail = "  " + FormatAddress(change.after->address) + " changed:";
  // Doubles as a flag: it stays a space until a field has been written.
  const char* separator = " ";
  for (const auto& [label, field] : fields) {
    if (old.*field == now.*field) {
      continue;
    }
    detail += separator;
    if (!label.empty()) {
      detail += std::string(label) + " ";
    }
    detail += Shown(old.*field) + " -> " + Shown(now.*field);
    separator = "; ";
  }
  if (*separator == ' ') {
    // The fields are the same and only the commas around them differ.
    detail +=
        " line " + std::string(change.before->text) + " -> " + std::string(change.after->text);
  }
  return detail;
}

ChangeLines ChangeLogLines(std::string_view listName, const ListChanges& changes,
                           std::size_t detailLimit) {
  ChangeLines result;
  result.lines.push_back(ChangeSummary(listName, changes));
  for (const Change& change : changes.changes) {
    // Tested before a detail is added, so 6 changes with a limit of 3 leave 6 - 3 = 3 to count,
    // while a limit of 6 ends the loop without this line.
    if (result.details == detailLimit) {
      result.lines.push_back("  ... and " +
                             std::to_string(changes.changes.size() - result.details) +
                             " more changes not shown");
      break;
    }
    result.lines.push_back(ChangeDetail(change));
    ++result.details;
  }
  return result;
}

}  // namespace nodelist
