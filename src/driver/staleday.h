// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The day on which a quiet run last gave each section's stale-list warning to standard error,
// kept in FlagPath beside the busy flag ("dorvane.stl"): cron mails what a quiet run writes
// there, and an hourly job would otherwise mail the same warning 24 times a day.
#include <string>
#include <string_view>

#include "text/listage.h"

namespace driver {

// The file's name in `flagPath`.
std::string StaleDayPath(std::string_view flagPath);

// True when the warning of section `section` (from 1) went to standard error on `date`
// already. A file that is missing or cannot be read says it did not.
bool StaleWarningShownOn(std::string_view flagPath, int section, const text::CalendarDate& date);

// Notes that it did, through the durable commit; a file that cannot be written is passed over,
// and the next run warns again.
void NoteStaleWarningShown(std::string_view flagPath, int section, const text::CalendarDate& date);

}  // namespace driver
