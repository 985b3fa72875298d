// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/identity.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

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

std::string OwnerText() {
  return std::to_string(ProcessId()) + " " + HostName();
}

std::optional<FlagOwner> ParseOwner(std::string_view text) {
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0) {
    return std::nullopt;
  }
  FlagOwner owner;
  const char* first = text.data();
  const auto [end, error] = std::from_chars(first, first + blank, owner.processId);
  if (error != std::errc{} || end != first + blank || owner.processId <= 0) {
    return std::nullopt;
  }
  owner.host = std::string(text.substr(blank + 1));
  if (owner.host.empty() ||
      owner.host.find_first_of(std::string_view(" \r\n\0", 4)) != std::string::npos) {
    return std::nullopt;
  }
  return owner;
}

// A flag naming this very process was left by an earlier run whose id has come round again
// (a container restarted): a flag is looked at only before this process makes its own.
bool OwnerIsGone(const FlagOwner& owner) {
  if (owner.host != HostName()) {
    return false;
  }
  return owner.processId == ProcessId() || !ProcessExists(owner.processId);
}

}  // namespace platform
