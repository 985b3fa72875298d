#pragma once
// Deleting the NodeDiff files that an unpacker extracted during the section.
namespace state {
struct Run;
}

namespace disposal {

void DeleteUnpackedNodeDiffs(state::Run& run);

}  // namespace disposal
