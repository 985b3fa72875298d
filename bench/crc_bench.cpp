// SPDX-License-Identifier: GPL-2.0-or-later
// The NodeList CRC by each method this CPU has, on a generated 45 MB NodeList: as one span, in
// the spans the engine folds (its output buffer's size), and line by line; then the time per call
// on short spans, where the methods hand over to one another. Every method's
// CRC of the list is checked against the one its generator wrote into the header. Each figure is
// the best of several rounds, in memory. Usage: crc_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/crc.h"
#include "best_of.h"
#include "gen/nodelist_gen.h"

namespace {

constexpr std::size_t kListBytes = 45'000'000;
constexpr std::size_t kEngineSpan = 32'764;  // the sized buffer of a pipeline file
constexpr int kRounds = 9;
volatile std::uint16_t sink;
constexpr apply::CrcMethod kMethods[] = {apply::CrcMethod::kTable, apply::CrcMethod::kPclmul,
                                         apply::CrcMethod::kVpclmul256,
                                         apply::CrcMethod::kVpclmul512};

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "crc_bench: %s\n", what);
    std::exit(1);
  }
}

// What the CRC covers: every line after the header with its CR LF.
std::string CoveredBytes(const testgen::NodeListText& list) {
  std::vector<std::string> lines(list.lines.begin() + 1, list.lines.end());
  return testgen::FileBytes(lines);
}

// The list's CRC four ways: as one span; in the spans the engine folds, as they come through
// memory; the same number of spans, each over bytes still in the cache (as the engine's output
// buffer is when it folds it), so that only the arithmetic counts; and line by line.
void ReportWholeList(const testgen::NodeListText& list, const std::string& bytes,
                     std::uint16_t announced) {
  std::printf("%-10s %13s %13s %13s %13s   (ms for %.1f MB, GB/s)\n", "method", "one span", "spans",
              "spans cached", "line by line", bytes.size() / 1e6);
  for (const apply::CrcMethod method : kMethods) {
    if (!apply::ForceCrcMethod(method)) {
      std::printf("%-10s not on this CPU\n", apply::CrcMethodName(method));
      continue;
    }
    std::uint16_t crc = 0;
    const double whole = bench::BestSeconds(kRounds, [&] { crc = apply::CrcAddBytes(0, bytes); });
    Check(crc == announced, "the CRC of the list as one span differs from its header's");
    const double spans = bench::BestSeconds(kRounds, [&] {
      crc = 0;
      for (std::size_t at = 0; at < bytes.size(); at += kEngineSpan) {
        crc = apply::CrcAddBytes(crc, std::string_view(bytes).substr(at, kEngineSpan));
      }
    });
    Check(crc == announced, "the CRC of the list in spans differs from its header's");
    const double cached = bench::BestSeconds(kRounds, [&] {
      for (std::size_t at = 0; at < bytes.size(); at += kEngineSpan) {
        crc = apply::CrcAddBytes(crc, std::string_view(bytes).substr(0, kEngineSpan));
      }
    });
    sink = crc;
    const double lines = bench::BestSeconds(kRounds, [&] {
      crc = 0;
      for (std::size_t i = 1; i < list.lines.size(); ++i) {
        crc = apply::CrcAddLine(crc, list.lines[i]);
      }
    });
    Check(crc == announced, "the CRC of the list line by line differs from its header's");
    std::printf("%-10s", apply::CrcMethodName(method));
    for (const double seconds : {whole, spans, cached, lines}) {
      std::printf(" %7.2f %5.1f", seconds * 1e3, bytes.size() / seconds / 1e9);
    }
    std::printf("\n");
  }
}

// Nanoseconds per call on spans of one size, each call starting from the CRC of the one before,
// as the engine's calls do.
void ReportShortSpans(const std::string& bytes) {
  const std::size_t sizes[] = {8, 16, 31, 32, 64, 128, 255, 256, 512, 1024, 4096};
  constexpr std::size_t kCalls = 200'000;
  std::printf("\n%-10s", "ns/call");
  for (const std::size_t size : sizes) {
    std::printf(" %6zu", size);
  }
  std::printf("\n");
  for (const apply::CrcMethod method : kMethods) {
    if (!apply::ForceCrcMethod(method)) {
      continue;
    }
    std::printf("%-10s", apply::CrcMethodName(method));
    for (const std::size_t size : sizes) {
      std::uint16_t crc = 0;
      const double seconds = bench::BestSeconds(kRounds, [&] {
        std::size_t at = 0;  // through the first MiB, in cache
        for (std::size_t call = 0; call < kCalls; ++call) {
          crc = apply::CrcAddBytes(crc, std::string_view(bytes).substr(at, size));
          at = at + 2 * size > (1 << 20) ? 0 : at + size;
        }
      });
      sink = crc;  // keeps the calls from being optimised away
      std::printf(" %6.1f", seconds / kCalls * 1e9);
    }
    std::printf("\n");
  }
}

}  // namespace

int main() {
  const testgen::NodeListText list = testgen::GenerateNodeListOfSize(1, kListBytes, 2026, 184);
  const std::string bytes = CoveredBytes(list);
  const std::uint16_t announced = testgen::NodeListCrc(list.lines);
  std::printf("NodeList: %zu lines, %zu bytes after the header; default method %s\n\n",
              list.lines.size(), bytes.size(), apply::CrcMethodName(apply::CurrentCrcMethod()));
  ReportWholeList(list, bytes, announced);
  ReportShortSpans(bytes);
  return 0;
}
