// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status report's view of the pending record of an interrupted run (state/pending.h): the
// work a run stopped between the pairing of a NodeDiff and the end of its forward left undone,
// kept in FlagPath for the next run to finish.
#include <optional>
#include <string>
#include <vector>

namespace status {

struct PendingSummary {
  std::string file;                // the record's path
  std::vector<std::string> lines;  // what is still owed, or why the record cannot be read
};

// The record in `flagPath`, when there is one; nothing when there is none. A readable record
// is answered with the line the finishing run logs and, while an entry's write was in
// progress, a line naming what it was writing; one that cannot be read with "cannot be read: "
// and the reason as its one line.
std::optional<PendingSummary> ReadPendingSummary(const std::string& flagPath);

}  // namespace status
