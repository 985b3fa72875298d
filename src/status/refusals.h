// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the last run found out about the waiting files of a section that the report cannot tell
// without unpacking, computing a CRC or applying: a NodeDiff whose new list was rejected (by the
// log's warning, or by the rejected list kept in NodeListPath), a packed file whose NodeDiff did
// not apply, an arrived full list that was not imported.
#include <optional>
#include <string>
#include <vector>

#include "choose/waiting.h"
#include "status/lastrun.h"

namespace config {
struct ConfigRecord;
}

namespace status {

// For the section whose lists are `sectionListName` and whose current list is `currentList`
// (NAME.NNN): the refusals the last run logged, then those the rejected lists in NodeListPath
// tell that the log did not.
std::vector<choose::KnownRefusal> KnownRefusals(const config::ConfigRecord& cfg,
                                                const std::string& sectionListName,
                                                const std::string& currentList,
                                                const std::optional<LastRun>& lastRun);

}  // namespace status
