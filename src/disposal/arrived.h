// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What becomes of a full NodeList that arrived in NodeDiffPath once it has been imported
// (ImportFullLists): it goes as a used NodeDiff does.
#include <string>

namespace state {
struct Run;
}

namespace disposal {

// `listName` is the imported list's name, `arrivedName` the file that arrived in NodeDiffPath
// (the list, or the packed file it came from; empty when not known). The tickets that announce
// the list of that day, plain or packed, are erased (DeleteTicFiles); the arrived file is
// deleted (DeleteNodeDiff) or else moved into MoveDiffPath.
void DisposeOfArrivedList(state::Run& run, const std::string& listName,
                          const std::string& arrivedName);

}  // namespace disposal
