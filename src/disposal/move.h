#pragma once
// Moving the NodeDiff files that arrived for this week into MoveDiffPath.
#include <string>

namespace state {
struct Run;
}

namespace disposal {

void MoveNodeDiff(state::Run& run);
// Moves the file `name` of NodeDiffPath into MoveDiffPath as MoveNodeDiff moves each file,
// without its messages and checks.
void MoveArrivedFile(state::Run& run, const std::string& name);

}  // namespace disposal
