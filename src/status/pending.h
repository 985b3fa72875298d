#pragma once
// The hook of the status report for the record of an interrupted run: the work a run that was
// stopped after the turnover of a NodeDiff left undone, kept in FlagPath for the next run to
// finish. The record and its reader belong to that finishing; until the reader is here, the
// record is shown line by line as it stands, and this is the one place that changes when it is.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace status {

// The record's name in FlagPath.
inline constexpr std::string_view kPendingRecordName = "dorvane.pnd";

struct PendingWork {
  std::string file;                // the record's path
  std::vector<std::string> lines;  // what it says, one field a line
};

// The record in `flagPath`, when there is one; nothing when there is none. A record that cannot
// be read is answered with that said as its one line.
std::optional<PendingWork> ReadPendingWork(const std::string& flagPath);

}  // namespace status
