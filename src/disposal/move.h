#pragma once
// Moving the NodeDiff files that arrived for this week into MoveDiffPath.
namespace driver {
struct Run;
}

namespace disposal {

void MoveNodeDiff(driver::Run& run);

}  // namespace disposal
