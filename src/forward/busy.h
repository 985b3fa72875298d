// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The mailer's busy flag of a destination: the file <base>.bsy beside the destination's flow
// file and packet, which a Binkley-style mailer holds while it has a session with that system
// and in which time it rewrites or deletes the flow file. Whoever creates the flag (exclusively)
// owns the destination's outbound files until it removes it.
#include <chrono>
#include <string>
#include <string_view>

namespace forward {

// A flag that has not been touched for this long belongs to a process that died: the mailer
// touches the flags of its sessions every minute.
inline constexpr std::chrono::hours kStaleBusyFlag{6};

// A held flag is removed when its holder goes, on every way out, exceptions included.
struct BusyFlag {
  std::string name;  // the flag's path
  bool held = false;

  BusyFlag() = default;
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
  ~BusyFlag();
};

// Creates the flag `name` exclusively, with one line that names `holder`. A flag that exists
// (in any case) is waited for, up to `wait`, ending early on a break; one older than
// kStaleBusyFlag is taken over. Answers 0 with `flag` held, or the DOS result code of the
// failure: kIoAccessDenied when the flag stayed.
int TakeBusyFlag(const std::string& name, std::string_view holder, std::chrono::milliseconds wait,
                 BusyFlag& flag);

// Removes a held flag.
void ReleaseBusyFlag(BusyFlag& flag);

// Erases the flag `name` when its line begins with `holderPrefix`: a flag this program made and
// a killed run left behind. True when it was erased.
bool EraseLeftoverBusyFlag(const std::string& name, std::string_view holderPrefix);

}  // namespace forward
