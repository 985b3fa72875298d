// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Pairing by the NodeDiff's first line (PairByHeader), for networks that skip weeks and send
// their NodeDiffs as plain text under a letter-named extension (tqwnet.d22): the NodeDiff of
// any of the next 52 weeks, recognised only by its first line, and the log of the NodeDiffs
// that did not apply and why.
#include <optional>
#include <string>
#include <string_view>

namespace state {
struct Run;
}

namespace apply {

// 52 weeks, 364 days: every later day of the same weekday within a year of the current list.
inline constexpr unsigned kLookAheadWeeks = 52;

// The pairing with PairByHeader. For the days 7, 14, ... 364 after the current list, in this
// order: the day's packed NodeDiffs that an archiver recognises are unpacked, then the plain
// NodeDiff and after it each letter-named file that no archiver recognises (the plain NodeDiff
// under its arrived name) is taken when its first line equals the current list's. The first
// day with such a NodeDiff wins; the files are then as PairNodeDiff leaves them, and a
// letter-named NodeDiff taken as it is gives packedExtension its extension.
bool PairNodeDiffByHeader(state::Run& run);

// Why a NodeDiff file of the section does not apply to the current list.
enum class NotApplied {
  kNamesAnotherList,  // its first line is not the current list's
  kNoArchiver,        // letter-named, no archiver recognises it, and it is no NodeDiff
  kOlder,             // made for a list older than the current one
  kFullList,          // a full NodeList (its header announces its own day), no NodeDiff
  kOffWeek,           // made for the current list, for a day not a whole number of weeks on
};
std::string_view NotAppliedText(NotApplied reason);

// Why the section's file `name` in NodeDiffPath (plain NAME.NNN or letter-named NAME.?NN)
// does not apply to the current list, by its first line; nothing for an archive that an
// archiver recognises (what it holds is not known until it is unpacked), for a file of another
// kind and for one that cannot be read.
std::optional<NotApplied> WhyNotApplied(state::Run& run, const std::string& name);

// With PairByHeader, when no NodeDiff applies any more: logs each NodeDiff file that arrived
// before the section's first pass and was not applied in this run, with the reason, once per
// file and run.
void ReportUnappliedNodeDiffs(state::Run& run);

}  // namespace apply
