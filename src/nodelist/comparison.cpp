// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/comparison.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>

namespace nodelist {
namespace {

// The entries kept, with their texts moved into `texts`.
std::vector<Entry> TakeEntries(ComparedSide& side, std::vector<char>& texts) {
  texts = std::move(side.texts);
  std::vector<Entry> entries = std::move(side.entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A text runs to the next entry's offset, the last one to the end of the buffer: offsets 0 and
    // 40 in 75 characters give texts of 40 and 35. The views are made only now because the buffer
    // could move while lines were still being appended.
    const std::size_t end = i + 1 < entries.size() ? side.offsets[i + 1] : texts.size();
    entries[i].text = std::string_view(texts.data() + side.offsets[i], end - side.offsets[i]);
  }
  return entries;
}

// The texts of `a` that `b` does not hold as often.
std::vector<std::string> Beyond(std::vector<std::string> a, std::vector<std::string> b) {
  // set_difference needs both sorted and counts duplicates: a text three times in `a` and once in
  // `b` comes out twice. The result is sorted too, which the binary search in FamiliesOf depends
  // on.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::string> beyond;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(beyond));
  return beyond;
}

using Family = std::pair<std::uint16_t, std::uint16_t>;  // zone and net

Family FamilyOf(const Entry& entry) {
  return {entry.address.zone, entry.address.net};
}

// The zones and nets of `entries` whose lines stand in `texts` (sorted).
std::set<Family> FamiliesOf(const std::vector<Entry>& entries,
                            const std::vector<std::string>& texts) {
  std::set<Family> families;
  if (texts.empty()) {
    return families;
  }
  for (const Entry& entry : entries) {
    if (std::binary_search(texts.begin(), texts.end(), entry.text)) {
      families.insert(FamilyOf(entry));
    }
  }
  return families;
}

// Entries that lost their place are not removed, nor those that found one added.
void SetAsideUnplaced(ListChanges& changes, const std::set<Family>& lost,
                      const std::set<Family>& found) {
  if (lost.empty() && found.empty()) {
    return;
  }
  std::erase_if(changes.changes, [&](const Change& change) {
    if (change.kind == ChangeKind::kRemoved && lost.count(FamilyOf(*change.before)) != 0) {
      // The predicate runs once for each change, so the count falls in step with the erasing.
      --changes.removed;
      return true;
    }
    if (change.kind == ChangeKind::kAdded && found.count(FamilyOf(*change.after)) != 0) {
      --changes.added;
      return true;
    }
    return false;
  });
}

}  // namespace

bool CompareLine(ComparedSide& side, const Line& line) {
  const std::int64_t badBefore = side.reader.bad.count;
  Entry entry;
  ParsedLine parsed;
  if (ReadEntry(side.reader, line, entry, &parsed)) {
    side.entries.push_back(entry);
    side.offsets.push_back(side.texts.size());
    side.texts.insert(side.texts.end(), line.text.begin(), line.text.end());
  } else if (parsed.kind == LineKind::kEntry) {
    // Well formed but without a place: the text is kept, as an exact match in the other list is
    // what later tells its net.
    side.unplaced.emplace_back(line.text);
  }
  return badBefore == 0 && side.reader.bad.count == 1;
}

void FollowLine(ComparedSide& side, std::string_view line) {
  (void)PlaceLine(side.reader.context, ParseLine(line));
}

bool SamePlaces(const ListContext& a, const ListContext& b) {
  // Region, hub and last node are left out, so equal places do not promise that a Point line has
  // the same boss on both sides.
  return a.zone == b.zone && a.net == b.net && a.points == b.points &&
         (!a.points || a.boss == b.boss);
}

ListComparison CompareSides(ComparedSide& before, ComparedSide& after) {
  ListComparison comparison;
  // Matched crosswise: with Host 281 damaged in the new list, its nodes are unplaced there but
  // match old entries of net 281, so the removals in that net, the Host's own included, are
  // dropped.
  const std::vector<std::string> lostPlace = Beyond(after.unplaced, before.unplaced);
  const std::vector<std::string> foundPlace = Beyond(before.unplaced, after.unplaced);
  comparison.bad = after.reader.bad;
  comparison.before = TakeEntries(before, comparison.beforeTexts);
  comparison.after = TakeEntries(after, comparison.afterTexts);
  // Compared only once the entries are in the result, because the changes point to them; moving
  // the result keeps the vectors' buffers, so the pointers hold.
  comparison.changes = CompareEntries(comparison.before, comparison.after);
  SetAsideUnplaced(comparison.changes, FamiliesOf(comparison.before, lostPlace),
                   FamiliesOf(comparison.after, foundPlace));
  return comparison;
}

}  // namespace nodelist
