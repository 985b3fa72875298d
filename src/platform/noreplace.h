// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Giving a finished file its name without ever replacing a file that already has it, so that a
// message number or an outbound name another program has just taken stays that program's.
#include <string_view>

namespace platform {

// DOS's own code for "file exists": the name asked for is taken.
inline constexpr int kIoFileExists = 80;

// Renames the file `from` to `to` only when no entry of that name in any case exists;
// answers kIoFileExists otherwise and leaves both names as they were. Names resolve
// case-insensitively; the new name is kept as written. A file system whose rename cannot
// refuse to replace is served by LinkNoReplace.
int RenameNoReplace(std::string_view from, std::string_view to);

// The same through a hard link under the new name and the removal of the old one.
int LinkNoReplace(std::string_view from, std::string_view to);

}  // namespace platform
