// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Who this process is, as a flag file records its owner, and whether the owner a flag names
// still runs on this host.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The id of this process.
int ProcessId();
// The name of this host (gethostname); empty when it has none.
std::string HostName();
// True when a process of this id exists on this host (it may belong to another user).
bool ProcessExists(int id);

// The process a flag file names as the one that made it.
struct FlagOwner {
  int processId = 0;
  std::string host;
};
// How a flag names this process: "<process id> <host name>".
std::string OwnerText();
// The owner `text` names, "<process id> <host name>" and at most a line feed after it; none
// when it is not such a text (an empty one, another program's, a host without a name).
std::optional<FlagOwner> ParseOwner(std::string_view text);
// True when the owner is a process of this host that no longer runs, so that what it flagged
// is free at once: it crashed or was killed before it removed its flag.
bool OwnerIsGone(const FlagOwner& owner);

}  // namespace platform
