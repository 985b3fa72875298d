// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Moving the NodeDiff files that arrived for this week into MoveDiffPath.
#include <string>
#include <vector>

namespace state {
struct Run;
}

namespace disposal {

// A file is moved when its copy is whole in MoveDiffPath and the original erased. When the
// original cannot be erased, the copy goes again, a warning names the file and the reason, and
// the file stays where it arrived, still to be moved.

// Moves this week's arrived NodeDiff files; answers those that stay where they arrived.
std::vector<std::string> MoveNodeDiff(state::Run& run);
// Stops the run with "Error in MoveTo path." when a NodeDiff or an arrived full list is to be
// moved (MoveDiffPath set, DeleteNodeDiff not) and MoveDiffPath is no directory this run can
// make files in: found before the list is changed rather than after.
void CheckMoveToPath(state::Run& run);
// The files MoveNodeDiff would move now: this week's NodeDiff files that arrived from outside,
// when MoveDiffPath is set and DeleteNodeDiff is not.
std::vector<std::string> FilesToMove(const state::Run& run);
struct MoveOutcome {
  std::vector<std::string> missing;  // found in neither directory
  std::vector<std::string> kept;     // still where they arrived: the original could not go
};
// Moves the named files of NodeDiffPath into MoveDiffPath with MoveNodeDiff's messages. A file
// no longer in NodeDiffPath but in MoveDiffPath was moved already.
MoveOutcome MoveNamedNodeDiffs(state::Run& run, const std::vector<std::string>& names);
// Moves the arrived full list `name` of NodeDiffPath into MoveDiffPath as MoveNodeDiff moves
// each file, without its messages and checks; false when it stays where it arrived.
bool MoveArrivedFile(state::Run& run, const std::string& name);

}  // namespace disposal
