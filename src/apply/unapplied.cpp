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

namespace {

// Why a packed file unpacked in this section did not apply: the first reason of the copies it
// gave, which still lie there.
std::optional<choose::NotApplied> WhyContentsNotApplied(state::Run& run, const std::string& name,
                                                        const choose::CurrentList& current) {
  for (const auto& [archive, member] : run.unpackedMembers) {
    if (archive != name) {
      continue;
    }
    if (const std::optional<choose::NotApplied> reason = choose::WhyNotApplied(
            choose::ReadFileFacts(run, member), current, run.config.PairByHeader)) {
      return reason;
    }
  }
  return std::nullopt;
}

}  // namespace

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
    const choose::FileFacts facts = choose::ReadFileFacts(run, found.name);
    const std::optional<choose::NotApplied> reason =
        facts.archive ? WhyContentsNotApplied(run, found.name, current)
                      : choose::WhyNotApplied(facts, current, run.config.PairByHeader);
    if (!reason) {
      continue;
    }
    report::LogLine(
        run.log, report::kMarkWarning,
        found.name + std::string(kNotApplied) + std::string(choose::NotAppliedText(*reason)) + ".");
    run.reportedDiffs.push_back(found.name);
  }
}

}  // namespace apply
