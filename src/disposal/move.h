#pragma once
// Moving the NodeDiff files that arrived for this week into MoveDiffPath.
namespace state {
struct Run;
}

namespace disposal {

void MoveNodeDiff(state::Run& run);

}  // namespace disposal
