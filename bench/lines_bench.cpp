// SPDX-License-Identifier: GPL-2.0-or-later
// Finding runs of whole lines (text/wholelines.h) by each method this CPU has, on a generated
// 45 MB NodeList in memory: in the spans the engine asks for (the lines of one C command, taken
// from a block of the size of a pipeline file's buffer), and the whole block at once. Every
// method must take as many lines as the list has. Each figure is the best of several rounds.
// Usage: lines_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "best_of.h"
#include "gen/nodelist_gen.h"
#include "text/wholelines.h"

namespace {

constexpr std::size_t kListBytes = 45'000'000;
constexpr std::size_t kBlock = 32'764;  // the sized buffer of a pipeline file
constexpr int kRounds = 9;
constexpr text::ScanMethod kMethods[] = {text::ScanMethod::kByLine, text::ScanMethod::kBy16,
                                         text::ScanMethod::kBy32, text::ScanMethod::kBy64};
constexpr const char* kNames[] = {"by line", "sse2", "avx2", "avx512"};

// Takes every line of `bytes`, block by block, at most `span` lines a call; answers the lines.
std::int64_t TakeAll(text::ScanMethod method, const std::string& bytes, std::int64_t span) {
  std::int64_t lines = 0;
  const char* at = bytes.data();
  const char* end = bytes.data() + bytes.size();
  while (at < end) {
    const char* limit = std::min(end, at + kBlock);
    const text::WholeLines found = text::ScanWholeLinesBy(method, at, limit, span);
    lines += found.lines;
    // A line that runs over the block's end is stepped over, as the line rules read it.
    at =
        found.lines > 0 ? found.end : static_cast<const char*>(std::memchr(at, '\n', end - at)) + 1;
    lines += found.lines > 0 ? 0 : 1;
  }
  return lines;
}

}  // namespace

int main() {
  const testgen::NodeListText list = testgen::GenerateNodeListOfSize(45, kListBytes, 2025, 45);
  const std::string bytes = testgen::FileBytes(list.lines);
  const auto want = static_cast<std::int64_t>(list.lines.size());
  std::printf("NodeList: %zu lines, %zu bytes\n\n", list.lines.size(), bytes.size());
  std::printf("%-8s %16s %16s   (ms for the list, GB/s)\n", "method", "spans of 50",
              "whole blocks");
  for (std::size_t i = 0; i < std::size(kMethods); ++i) {
    if (!text::ScanMethodAvailable(kMethods[i])) {
      continue;
    }
    std::printf("%-8s", kNames[i]);
    for (const std::int64_t span : {std::int64_t{50}, std::int64_t{1} << 40}) {
      std::int64_t lines = 0;
      const double seconds =
          bench::BestSeconds(kRounds, [&] { lines = TakeAll(kMethods[i], bytes, span); });
      if (lines != want) {
        std::fprintf(stderr, "lines_bench: %s took %lld lines of %lld\n", kNames[i],
                     static_cast<long long>(lines), static_cast<long long>(want));
        return 1;
      }
      std::printf(" %10.2f %5.1f", seconds * 1e3, bytes.size() / seconds / 1e9);
    }
    std::printf("\n");
  }
  return 0;
}
