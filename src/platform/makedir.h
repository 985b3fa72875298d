// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Creating a directory, holding one open to write into it, and asking whether one exists.
#include <string>
#include <string_view>

namespace platform {

// Creates the directory `name`: its parent resolves case-insensitively, the new name is kept
// as written. An existing entry of that exact name answers kIoAccessDenied, as DOS does.
int MakeDirectory(std::string_view name);

// A directory held open while the program writes into it, so that what it writes goes into the
// directory it checked: `path` names the held directory itself, whatever becomes of the name it
// was held by (replaced by a link to somewhere else, say). Every file operation given a name
// below `path` reaches that directory, and a failure there is noted under `name`. Closed, and
// `path` no longer valid, when it goes.
struct HeldDirectory {
  std::string path;  // ends in a separator
  std::string name;  // the name it was held by, ending in a separator
  int fd = -1;

  HeldDirectory() = default;
  HeldDirectory(HeldDirectory&& other) noexcept;
  HeldDirectory& operator=(HeldDirectory&& other) noexcept;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory();
};

// Holds `name`, resolved case-insensitively, when it is a directory itself and not a symbolic
// link to one: it is opened without following a link at its name and checked on the
// descriptor. Otherwise answers the DOS code, with the failure noted (a link or another kind of
// file at the name is kIoPathNotFound). Where the system cannot name a held directory, `path`
// is `name` itself and the check holds only for the moment it was made.
[[nodiscard]] int HoldRealDirectory(std::string_view name, HeldDirectory& held);

// True when `name`, resolved case-insensitively, is a directory (a symbolic link to one counts).
bool DirectoryExists(std::string_view name);

}  // namespace platform
