// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The log of the NodeDiffs that did not apply and why, for networks that skip weeks and send
// their NodeDiffs as plain text under a letter-named extension (PairByHeader).
#include <string_view>

namespace state {
struct Run;
}

namespace apply {

// The log names a NodeDiff that did not apply as "<name> not applied: <reason>."; the status
// report reads the last run by it.
inline constexpr std::string_view kNotApplied = " not applied: ";

// With PairByHeader, when no NodeDiff applies any more: logs each NodeDiff file that arrived
// before the section's first pass and was not applied in this run, with the reason
// (choose/reasons.h), once per file and run; for a packed file, the reason of what it held.
void ReportUnappliedNodeDiffs(state::Run& run);

}  // namespace apply
