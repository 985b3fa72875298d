// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// With LogChanges, what an applied NodeDiff changed in the list, entry by entry, in the log:
// read from the old list and the new one once the new one is in place, before the old one may
// go. It never stops the run: a list that cannot be read for it is said in the log.
namespace state {
struct Run;
}

namespace apply {

// Logs the changes from the pass's old list (run.nodeListFile) to the new one
// (run.newNodeListName): a summary, the details within what is left of the run's
// state::kChangeDetailsPerRun, and the lines of the new list that are no entries.
void LogListChanges(state::Run& run);

}  // namespace apply
