#pragma once
// Deleting the NodeDiff files that an unpacker extracted during the section.
namespace driver {
struct Run;
}

namespace disposal {

void DeleteUnpackedNodeDiffs(driver::Run& run);

}  // namespace disposal
