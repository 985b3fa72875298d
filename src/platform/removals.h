// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a step erases stays erased after a power cut only once the directory it was erased from
// is on disk: a step notes each name it erases, and when its erasures are done it syncs each of
// their directories once, however many names went from it, before anything counts it as done.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Removals {
  std::vector<std::string> directories;  // each once, as the erased names spelt them
};

// Erases `name` (files.h) and, when it went, notes its directory. Answers Erase's code.
[[nodiscard]] int EraseNoted(Removals& removals, std::string_view name);
// Notes the directory of a name that went in another way (a rename out of it).
void NoteRemoval(Removals& removals, std::string_view name);
// Syncs each noted directory once and forgets them. Answers 0 or the code of the sync that
// failed, with the failure noted.
[[nodiscard]] int SyncRemovals(Removals& removals);

}  // namespace platform
