// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Deleting the NodeDiff files that an unpacker extracted during the section.
#include <string>
#include <vector>

namespace state {
struct Run;
}

namespace disposal {

void DeleteUnpackedNodeDiffs(state::Run& run);
// The copies DeleteUnpackedNodeDiffs would delete now: every file of the section in
// NodeDiffPath that was not there before its first pass (none unless diffUnpacked is set).
std::vector<std::string> UnpackedCopies(const state::Run& run);
// Deletes the named files of NodeDiffPath as unpacked copies, with the same message; a file
// that is already gone counts as deleted.
void DeleteNamedCopies(state::Run& run, const std::vector<std::string>& names);

}  // namespace disposal
