// SPDX-License-Identifier: GPL-2.0-or-later
#include "trace.h"

#include <map>
#include <sstream>

namespace e2e {

// Turns strace's text into numbered calls and builds the options that kill a later run at one of
// them. The number counted here goes unchanged into strace's when=, so both must count alike, per
// call name and from 1.
std::vector<TracedCall> TracedCalls(const std::string& trace) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("---") || line.starts_with("+++")) {
      continue;
    }
    std::string call = line.substr(0, paren);
    // A new map entry starts at 0, so the first openat gets 1; count before the move below empties
    // the name.
    const int number = ++seen[call];
    calls.push_back({std::move(call), number, line});
  }
  return calls;
}

bool CallNames(const TracedCall& call, const std::string& path) {
  return call.line.find("\"" + path + "\"") != std::string::npos;
}

std::vector<std::string> KillOnEntering(const std::string& call, int number) {
  return {"-o", "/dev/null",
          "-e", "trace=" + call,
          "-e", "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(number)};
}

}  // namespace e2e
