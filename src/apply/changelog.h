// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// With LogChanges, what an applied NodeDiff changed in the list, entry by entry, in the log,
// from the lines the engine copied, deleted and added. It never stops the run.
namespace nodelist {
struct ListEdits;
}

namespace state {
struct Run;
}

namespace apply {

// Logs the changes `edits` followed from the pass's old list to the new one
// (run.newNodeListName): a summary, the details within what is left of the run's
// state::kChangeDetailsPerRun, and the lines of the new list that are no entries.
void LogListChanges(state::Run& run, nodelist::ListEdits& edits);

}  // namespace apply
