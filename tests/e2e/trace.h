// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The moments of the kill tests: the calls of a whole run as strace traced them, each numbered
// among the calls of its kind, and the strace options that kill a run of the same tree on
// entering the call of that number. A run of the same tree makes the same calls in the same
// order, so that number names the same moment.
#include <string>
#include <vector>

namespace e2e {

struct TracedCall {
  std::string call;  // "openat"
  int number = 0;    // among the calls of its kind, from 1
  std::string line;  // the trace's line
};

// The calls of a trace written by strace without -f, signals and the exit left out.
std::vector<TracedCall> TracedCalls(const std::string& trace);

// Whether a traced call names `path` as one of its arguments.
bool CallNames(const TracedCall& call, const std::string& path);

// The strace options (for RunTraced) that kill the run with SIGKILL on entering call `number`
// of kind `call`.
std::vector<std::string> KillOnEntering(const std::string& call, int number);

}  // namespace e2e
