// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status report as the sysop reads it and as a script reads it (--json). Both are CP437
// text, as the console takes it; the console shows the report as it shows every text, and the
// JSON as UTF-8 in every locale.
#include <string>

#include "status/status.h"

namespace status {

// Lines of "Key: value" per section, its current list and its waiting files, then the pending
// work and the last run.
std::string StatusText(const StatusReport& report);

// One JSON object:
//   {"version", "today": "YYYY-MM-DD", "staleAfterDays", "exitCode",
//    "sections": [{"number", "nodeList", "nodeDiff", "failure": text or null,
//                  "failureDetails": [text], the lines a run gives after the failure,
//                  "current": null or {"name", "date": "YYYY-MM-DD", "ageDays", "stale",
//                                      "trimmed", "crc": number or null},
//                  "nodeDiffs": [{"name", "state", "after": name or null,
//                                 "reason": text or null}]}],
//    "pending": null or {"file", "lines": [text]},
//    "log": path or null (logging off),
//    "lastRun": null or {"started", "time": "hh:mm:ss" or null, "mark", "text"}}
// "state" is one of "next", "after", "import", "packed", "old", "blocked".
std::string StatusJson(const StatusReport& report);

}  // namespace status
