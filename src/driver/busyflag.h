// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The busy flag: a file in FlagPath whose fresh presence says that another copy is working.
// It holds one line, "<process id> <host name>", naming the copy that made it; the look at
// it, the erase of a stale one and the creation of a new one happen under an exclusive lock
// on the lock file beside it, so two copies that start together never both work.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace state {
struct Run;
}

namespace driver {

inline constexpr std::int32_t kStaleHours = 3;
inline constexpr std::string_view kBusyFlagName = "dorvane.bsy";
// Beside the flag and never deleted: a lock file that is deleted can be locked by two copies
// at once, one through the old file and one through a new one.
inline constexpr std::string_view kBusyLockName = "dorvane.lck";

// The hour count of a date and time, every month counted as 31 days.
std::int32_t HourCount(const platform::DateTime& time);

// The flag's line for this process: its owner (platform/identity.h) and a line feed.
std::string OwnerLine();

// Refuses to run beside a fresh flag (exit code 255), clears a stale one with a warning, and
// creates the flag. Does nothing when UseBusyFlag is off.
void CheckBusyFlag(state::Run& run);
// Deletes the flag at exit when this run created it.
void ReleaseBusyFlag(state::Run& run);

}  // namespace driver
