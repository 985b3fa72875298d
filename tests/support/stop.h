// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Expecting a stop: an operation that ends the run throws report::Stop, which the tests catch
// here and nowhere else.
#include <string>

#include "report/stop.h"

namespace support {

// What StopCode answers when the operation returned instead of stopping the run.
inline constexpr int kNoStop = -1;

// Runs `action`; answers the exit code of the stop it ends with, or kNoStop when it returns.
template <typename Action>
int StopCode(Action&& action) {
  try {
    action();
  } catch (const report::Stop& stop) {
    return stop.exitCode;
  }
  return kNoStop;
}

// The fatal message in a captured console: the rest of the line after "? FATAL ERROR: " (the
// lines that follow it, such as the file of a failed operation, are not part of it), or a text
// that says there is none and shows the console.
inline std::string FatalMessageIn(const std::string& console) {
  const std::string prefix = "? FATAL ERROR: ";
  const std::size_t at = console.find(prefix);
  if (at == std::string::npos) {
    return "(no fatal message: " + console + ")";
  }
  const std::size_t start = at + prefix.size();
  return console.substr(start, console.find('\n', start) - start);
}

}  // namespace support
