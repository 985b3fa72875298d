// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Creating a directory, and asking whether one exists.
#include <string_view>

namespace platform {

// Creates the directory `name`: its parent resolves case-insensitively, the new name is kept
// as written. An existing entry of that exact name answers kIoAccessDenied, as DOS does.
int MakeDirectory(std::string_view name);

// 0 when `name`, resolved case-insensitively, is a directory itself and not a symbolic link to
// one: the check is made on the directory opened without following a link at its name, so it
// holds for what was opened. Otherwise the DOS code, with the failure noted (a link or another
// kind of file at the name is kIoPathNotFound).
[[nodiscard]] int CheckRealDirectory(std::string_view name);

// True when `name`, resolved case-insensitively, is a directory (a symbolic link to one counts).
bool DirectoryExists(std::string_view name);

}  // namespace platform
