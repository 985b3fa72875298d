// SPDX-License-Identifier: GPL-2.0-or-later
#include "disposal/arrived.h"

#include "disposal/move.h"
#include "disposal/tickets.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/removals.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/run.h"

namespace disposal {

// Clears the tickets first, even when no arrived file is known, because they announce the list and
// do not depend on that file. DeleteNodeDiff then wins over MoveDiffPath, and with neither set the
// file stays where it is.
void DisposeOfArrivedList(state::Run& run, const std::string& listName,
                          const std::string& arrivedName) {
  const config::ConfigRecord& cfg = run.config;
  DeleteTicketsFor(run, listName);
  if (arrivedName.empty()) {
    return;
  }
  if (cfg.DeleteNodeDiff) {
    platform::Removals removals;
    report::CheckIo(run.log, platform::EraseNoted(removals, cfg.NodeDiffPath + arrivedName),
                    "Erase arrived NodeList.");
    // Comes before the log line, so the deletion is reported only after the noted removal has been
    // through its sync.
    report::SyncRemovals(run.log, removals);
    report::LogLine(run.log, report::kMarkProgress, "Arrived NodeList deleted.");
  } else if (!cfg.MoveDiffPath.empty()) {
    platform::ConsoleWrite("Moving NodeList ... ");
    if (MoveArrivedFile(run, arrivedName)) {
      platform::ConsoleLine("Done.");
      report::LogLine(run.log, report::kMarkProgress, "Arrived NodeList moved.");
    }
  }
}

}  // namespace disposal
