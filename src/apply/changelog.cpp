// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/changelog.h"

#include <exception>
#include <string>

#include "nodelist/edits.h"
#include "platform/paths.h"
#include "report/report.h"
#include "state/run.h"

namespace apply {

// Turns the recorded edits into log lines in one pass: compare, format, log. A failure already
// noted in the edits and an exception from the comparison both end in a single warning and an
// early return, which leaves the run's detail allowance untouched.
void LogListChanges(state::Run& run, nodelist::ListEdits& edits) {
  const std::string listName = platform::NamePart(run.newNodeListName);
  nodelist::ListComparison comparison;
  std::string problem = edits.failure;
  if (problem.empty()) {
    try {
      comparison = nodelist::CompareEdits(edits);
    } catch (const std::exception& failure) {
      // Memory that runs out for the comparison is no reason to stop a run.
      problem = failure.what();
    }
  }
  if (!problem.empty()) {
    report::LogLine(run.log, report::kMarkWarning,
                    listName + ": changes not logged (" + problem + ")");
    return;
  }
  // The allowance is shared across calls on the same run: with 100 left and 30 details used here,
  // the next call gets 70.
  const nodelist::ChangeLines lines =
      nodelist::ChangeLogLines(listName, comparison.changes, run.changeDetailsLeft);
  run.changeDetailsLeft -= lines.details;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    report::LogLine(run.log, i == 0 ? report::kMarkProgress : report::kMarkContinuation,
                    lines.lines[i]);
  }
  // An empty message means there is nothing to warn about.
  if (const std::string bad = nodelist::BadLinesMessage(listName, comparison.bad); !bad.empty()) {
    report::LogLine(run.log, report::kMarkWarning, bad);
  }
}

}  // namespace apply
