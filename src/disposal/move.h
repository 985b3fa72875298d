// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Moving the NodeDiff files that arrived for this week into MoveDiffPath.
#include <string>
#include <vector>

namespace state {
struct Run;
}

namespace disposal {

void MoveNodeDiff(state::Run& run);
// Stops the run with "Error in MoveTo path." when a NodeDiff is to be moved (MoveDiffPath set,
// DeleteNodeDiff not) and MoveDiffPath is no directory this run can make files in: found before
// the list is changed rather than after.
void CheckMoveToPath(state::Run& run);
// The files MoveNodeDiff would move now: this week's NodeDiff files that arrived from outside,
// when MoveDiffPath is set and DeleteNodeDiff is not.
std::vector<std::string> FilesToMove(const state::Run& run);
// Moves the named files of NodeDiffPath into MoveDiffPath with MoveNodeDiff's messages. A file
// no longer in NodeDiffPath but in MoveDiffPath was moved already; the names found in neither
// are answered.
std::vector<std::string> MoveNamedNodeDiffs(state::Run& run, const std::vector<std::string>& names);
// Moves the file `name` of NodeDiffPath into MoveDiffPath as MoveNodeDiff moves each file,
// without its messages and checks.
void MoveArrivedFile(state::Run& run, const std::string& name);

}  // namespace disposal
