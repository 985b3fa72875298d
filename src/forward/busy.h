// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The mailer's busy flag of a destination: the file <base>.bsy beside the destination's flow
// file and packet, which a Binkley-style mailer holds while it has a session with that system
// and in which time it rewrites or deletes the flow file. Whoever creates the flag (exclusively)
// owns the destination's outbound files until it removes it. A mailer looks only at whether
// the flag is there and how old it is; this program's flags hold one line that names the program
// and the process that made it, "Dorvane 1.02ba/2 4711 node", so that a flag a killed run left
// behind is known for what it is.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/removals.h"

namespace forward {

// The product's name before its version: the lines of the busy flags this program makes begin
// with it.
inline constexpr std::string_view kProductName = "Dorvane ";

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

// Creates the flag `name` exclusively, with the line of `productId` and this process. A flag
// that exists (in any case) is waited for, up to `wait`, ending early on a break; one older
// than kStaleBusyFlag is taken over, and so at once is one that this program made for a process
// of this host that no longer runs. Answers 0 with `flag` held, or the DOS result code of the
// failure: kIoAccessDenied when the flag stayed.
int TakeBusyFlag(const std::string& name, std::string_view productId,
                 std::chrono::milliseconds wait, BusyFlag& flag);

// Removes a held flag and syncs its directory, so that the flag stays gone after a power cut:
// the mailer would take the destination for busy until the flag is hours old. Answers 0, or the
// code of the failure with the flag no longer held.
[[nodiscard]] int ReleaseBusyFlag(BusyFlag& flag);

// Erases the busy flags in `directory` that this program made and that a killed run left
// behind: those naming a process of this host that no longer runs, and those naming none (made
// by an earlier release) among `ownerless`, the flags of destinations a killed run still owed.
// Their directory is noted in `removals`; the erased flags' names are answered.
std::vector<std::string> EraseLeftBehindBusyFlags(const std::string& directory,
                                                  const std::vector<std::string>& ownerless,
                                                  platform::Removals& removals);

}  // namespace forward
