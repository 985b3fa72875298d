// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/removals.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/paths.h"

namespace platform {

// Collects the directories that names were removed from, without duplicates, until SyncRemovals
// takes the whole list and syncs it in noted order.
int EraseNoted(Removals& removals, std::string_view name) {
  const int erased = Erase(name);
  if (erased == kIoOk) {
    NoteRemoval(removals, name);
  }
  return erased;
}

void NoteRemoval(Removals& removals, std::string_view name) {
  std::string directory = DirectoryPart(NormalizeSeparators(name));
  std::vector<std::string>& noted = removals.directories;
  // Compares exact spelling: a/1 and a/2 both give a/, noted once.
  if (std::find(noted.begin(), noted.end(), directory) == noted.end()) {
    noted.push_back(std::move(directory));
  }
}

int SyncRemovals(Removals& removals) {
  std::vector<std::string> directories;
  // Empties the list before the first sync, so an early return forgets the unsynced rest too.
  directories.swap(removals.directories);
  for (const std::string& directory : directories) {
    if (const int synced = SyncDirectory(directory); synced != kIoOk) {
      return synced;
    }
  }
  return kIoOk;
}

}  // namespace platform
