// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Exclusive locks between copies of the program: an advisory lock on a small file that is
// held only for the few steps that must not interleave with another copy's, and released when
// its File closes (also when the process dies, so a killed copy never leaves it held).
#include <string_view>

#include "platform/files.h"

namespace platform {

// Opens `name`, creating it empty when missing (a symbolic link is not followed), and waits
// until this process holds it exclusively. An existing lock file in a directory that takes no
// new file is still locked, through a read-only descriptor.
[[nodiscard]] int LockExclusive(File& file, std::string_view name);

}  // namespace platform
