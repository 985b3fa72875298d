// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The end of the last run as its log tells it: the date of its run header, its last line and
// what it logged.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace status {

struct LastRun {
  std::string started;  // the run header's date as written: "Sun 20 Dec 26"
  std::string time;     // hh:mm:ss of its last line; empty when no line followed the header
  char mark = ' ';      // that line's mark
  std::string text;     // that line's text
  // Its lines after the run header that are not continuations: each mark and text, in order.
  std::vector<std::pair<char, std::string>> events;
};

// The last run in the log `logName`: its header, and its last line that is not the
// continuation of another. Nothing when there is no log, or no run header in it, or when the
// log cannot be read, which `problem` then says ("Permission denied"). Only the end of the file
// is read, as far back as its last run header.
std::optional<LastRun> ReadLastRun(const std::string& logName, std::string* problem = nullptr);

}  // namespace status
