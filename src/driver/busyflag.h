#pragma once
// The busy flag: a file in FlagPath whose fresh presence says that another copy is working.
#include <cstdint>

#include "platform/clock.h"

namespace state {
struct Run;
}

namespace driver {

inline constexpr std::int32_t kStaleHours = 3;

// The hour count of a date and time, every month counted as 31 days.
std::int32_t HourCount(const platform::DateTime& time);

// Refuses to run beside a fresh flag (exit code 255), clears a stale one with a warning, and
// creates the flag. Does nothing when UseBusyFlag is off.
void CheckBusyFlag(state::Run& run);
// Deletes the flag at exit when this run created it.
void ReleaseBusyFlag(state::Run& run);

}  // namespace driver
