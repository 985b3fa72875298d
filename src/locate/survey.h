// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The current NodeList of a section as discovery would choose it, for the status report: found
// by the same rules, a trimmed list's index read as the run reads it, but without probing the
// directory, opening the list for a pass or stopping on a failure, which it answers as the
// message a run would stop with.
#include <cstdint>
#include <optional>
#include <string>

#include "report/report.h"

namespace config {
struct ConfigRecord;
}

namespace locate {

struct ListSurvey {
  // The stop a run would come to, its text and the lines that follow it, made by the run's own
  // rule (stops.h, report::IoFailure); none when a list is current.
  std::optional<report::FatalText> failure;
  // What this process may not read of what the survey needs, "PATH (reason)": a lack of its
  // own, which says nothing of the run's user; empty when it could read all.
  std::string unreadable;
  std::string name;  // sectionListName + "." + the day number's extension
  std::uint16_t year = 0;
  std::uint16_t dayNumber = 0;
  bool trimmed = false;
  std::string header;  // its header line: line 3 of a trimmed list, line 1 of any other
};

// The section's current NodeList in NodeListPath, by the date in its header. Only reading is
// asked of this process: a run's own need to write in NodeListPath is its user's, except where
// no user may write (a read-only file system), which is the run's failure.
ListSurvey SurveyCurrentNodeList(const config::ConfigRecord& cfg,
                                 const std::string& sectionListName);

}  // namespace locate
