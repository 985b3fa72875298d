// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The timing the in-memory benchmarks share: the best of several rounds of an action.
#include <algorithm>
#include <chrono>
#include <functional>

namespace bench {

// The shortest of `rounds` runs of `action`, in seconds.
inline double BestSeconds(int rounds, const std::function<void()>& action) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    action();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace bench
