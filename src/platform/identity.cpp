// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/identity.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {

int ProcessId() {
  return static_cast<int>(getpid());
}

std::string HostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return std::string(name.data());
}

// Signal 0 tests for the process without touching it; a process of another user answers
// EPERM and exists all the same.
bool ProcessExists(int id) {
  if (id <= 0) {
    return false;
  }
  return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace platform
