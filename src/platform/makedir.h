// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Creating a directory, and asking whether one exists.
#include <string_view>

namespace platform {

// Creates the directory `name`: its parent resolves case-insensitively, the new name is kept
// as written. An existing entry of that exact name answers kIoAccessDenied, as DOS does.
int MakeDirectory(std::string_view name);

// True when `name`, resolved case-insensitively, is a directory (a symbolic link to one counts).
bool DirectoryExists(std::string_view name);

}  // namespace platform
