// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files written under a temporary name beside their final name until they are whole (commit.h):
// the name is unique to the run that writes it, so two copies never write into one file, and
// a leftover of a run that ended before its commit is erased by the next run that writes the
// same file.
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

// Creates, for writing, the new file `finalName` + "." + a part unique to this run + `suffix`
// (NODELIST.052.4711.dorvane-new for ".dorvane-new"), exclusively and without following a link
// at the name; `temporaryName` is its name. The file is locked while it is open and until its
// commit or abandonment has renamed or erased it: a temporary file of the same final name and
// suffix that no run holds locked is a leftover and is erased first.
[[nodiscard]] int CreateTemporary(File& file, std::string_view finalName, std::string_view suffix,
                                  std::string& temporaryName);

// The temporary name CreateTemporary tries first for `finalName` and `suffix` in this run.
std::string TemporaryNameOf(std::string_view finalName, std::string_view suffix);

// True when `name` (a name without directory) is a temporary name that CreateTemporary gives
// for the final name whose name part is `finalNamePart` and for `suffix`.
bool IsTemporaryName(std::string_view name, std::string_view finalNamePart,
                     std::string_view suffix);

}  // namespace platform
