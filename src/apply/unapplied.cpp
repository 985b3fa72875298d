// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/unapplied.h"

#include <optional>
#include <string>

#include "choose/reasons.h"
#include "platform/search.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"

namespace apply {

void ReportUnappliedNodeDiffs(state::Run& run) {
  if (!run.config.PairByHeader) {
    return;
  }
  const choose::CurrentList current{{run.currentYear, run.currentDayNumber}, run.currentListLine};
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::SectionPattern(run))) {
    // Unpacked copies and files that came during the run are passed over.
    if (!state::IsPreexisting(run, found.name) || state::HoldsName(run.appliedDiffs, found.name) ||
        state::HoldsName(run.reportedDiffs, found.name)) {
      continue;
    }
    const std::optional<choose::NotApplied> reason = choose::WhyNotApplied(
        choose::ReadFileFacts(run, found.name), current, run.config.PairByHeader);
    if (!reason) {
      continue;
    }
    report::LogLine(
        run.log, report::kMarkWarning,
        found.name + " not applied: " + std::string(choose::NotAppliedText(*reason)) + ".");
    run.reportedDiffs.push_back(found.name);
  }
}

}  // namespace apply
