// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status report (dorvane --status): what a run would find in each section, the work an
// interrupted run left and how the last run ended, gathered without changing anything on disk:
// no busy flag, no log line, no probe file, nothing unpacked, no file time touched.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "choose/waiting.h"
#include "forward/downlinks.h"
#include "platform/clock.h"
#include "report/exitcodes.h"
#include "status/lastrun.h"
#include "status/pending.h"

namespace state {
struct Run;
}

namespace status {

struct CurrentList {
  std::string name;  // NAME.NNN
  std::string date;  // the header's date, YYYY-MM-DD
  std::int64_t ageDays = 0;
  bool stale = false;  // older than StaleAfterDays (never with 0)
  bool trimmed = false;
  std::optional<std::uint16_t> crc;  // the CRC its header announces
};

struct SectionStatus {
  unsigned number = 0;  // from 1
  std::string nodeList;
  std::string nodeDiff;
  std::string failure;  // the message a run would stop with in this section; else empty
  std::vector<std::string> failureDetails;  // the lines the run gives after that message
  // What this report may not read, "PATH (reason)": NodeListPath or a list (then the current
  // list is not known), or NodeDiffPath (then the waiting files are not); else empty.
  std::string unreadable;
  CurrentList current;  // when there is no failure; its name is empty when it is not known
  std::vector<choose::WaitingFile> waiting;
  // The section's forward destinations as its current list lists them, and why they could not
  // be looked up in it (else empty).
  std::vector<forward::DestinationStatus> destinations;
  std::string destinationsProblem;
};

struct StatusReport {
  std::string today;  // the local date ages are counted to, YYYY-MM-DD
  std::uint16_t staleAfterDays = 0;
  std::vector<SectionStatus> sections;
  std::optional<PendingSummary> pending;
  std::string logName;  // the log the last run is read from; empty when logging is off
  std::optional<LastRun> lastRun;
  std::string logProblem;  // why the log cannot be read ("Permission denied"); else empty
  // kExitOk when every section has a current list within StaleAfterDays and no waiting file
  // that cannot apply, and no work is owed; kExitFailure otherwise (a stale list, a file that
  // cannot apply, a section a run would stop in, a section this report cannot read, a pending
  // record: a move or a compile a run could not make). What this report may not write, and the
  // log, play no part.
  int exitCode = report::kExitOk;
};

// Gathers the report for the configuration in `run` (loaded, its log closed), counting ages to
// the local date of `now`. Uses `run` for each section's names and current list as a pass would.
StatusReport GatherStatus(state::Run& run, const platform::DateTime& now);

}  // namespace status
