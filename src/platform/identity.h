// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Who this process is, as a flag file records its owner, and whether the owner a flag names
// still runs on this host.
#include <string>

namespace platform {

// The id of this process.
int ProcessId();
// The name of this host (gethostname); empty when it has none.
std::string HostName();
// True when a process of this id exists on this host (it may belong to another user).
bool ProcessExists(int id);

}  // namespace platform
