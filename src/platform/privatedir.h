// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A private working directory inside one of the program's directories, for what another program
// (an unpacker) writes: made exclusively under a name of this run, readable by its owner only,
// and removed whole, without following a link inside it, when the work is done. The searches of
// the program take regular files only, so they never look into it.
#include <string>
#include <string_view>

namespace platform {

struct PrivateDirectory {
  std::string path;  // ends in '/', in CP437 as every name of the program; empty while none is made
  int lockFd = -1;   // holds the directory locked while this run uses it
};

// Makes the directory `parent` + ".dorvane-" + `purpose` + "-" + a part unique to this run. A
// directory of the same purpose that no run holds is a leftover of a run that was killed and is
// removed first.
[[nodiscard]] int MakePrivateDirectory(std::string_view parent, std::string_view purpose,
                                       PrivateDirectory& made);
// Removes the directory and everything in it (a link inside goes, its target stays) and
// releases it. Nothing happens when none is made.
void RemovePrivateDirectory(PrivateDirectory& made);

// True when `name` is a regular file under its own name: not a link to one.
bool IsPlainFile(std::string_view name);

}  // namespace platform
