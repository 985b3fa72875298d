// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of a lookup in a NodeList file, in the process: reading the file through the
// stretch block alone, reading it and passing over the lines by each method of this CPU, and the
// whole lookup of an address that is not listed (every line passed over). Each figure is the
// best of 15 rounds with the file in the page cache. Usage: lookup_bench LIST
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "best_of.h"
#include "nodelist/listfile.h"
#include "nodelist/lookup.h"

namespace {

constexpr int kRounds = 15;

void Check(int code, const char* what) {
  if (code != 0) {
    std::fprintf(stderr, "lookup_bench: %s failed (%d)\n", what, code);
    std::exit(1);
  }
}

// Reads the list stretch by stretch and hands each stretch to `pass`; answers the lines.
template <typename Pass>
std::int64_t ReadThrough(const char* name, Pass pass) {
  nodelist::ListFile list;
  Check(nodelist::OpenList(list, name), "open");
  for (bool more = true;;) {
    Check(nodelist::NextStretch(list, more), "read");
    if (!more) {
      break;
    }
    pass(list.cursor);
  }
  return list.cursor.number - 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lookup_bench LIST\n");
    return 64;
  }
  const char* name = argv[1];
  std::int64_t lines = 0;
  const double read = bench::BestSeconds(kRounds, [&] {
    ReadThrough(name, [](nodelist::LineCursor& cursor) { cursor.next = cursor.end; });
  });
  std::printf("%-28s %8.2f ms\n", "read only", read * 1e3);
  const double everyLine = bench::BestSeconds(kRounds, [&] {
    lines = ReadThrough(name, [](nodelist::LineCursor& cursor) {
      nodelist::Line line;
      while (nodelist::NextLine(cursor, line)) {
      }
    });
  });
  std::printf("%-28s %8.2f ms  %lld lines\n", "read, every line", everyLine * 1e3,
              static_cast<long long>(lines));
  const std::pair<nodelist::SkipMethod, const char*> methods[] = {
      {nodelist::SkipMethod::kByLine, "read, passing over by line"},
      {nodelist::SkipMethod::kBy32, "read, passing over by 32"},
      {nodelist::SkipMethod::kBy64, "read, passing over by 64"},
  };
  for (const auto& [method, what] : methods) {
    if (!nodelist::SkipMethodAvailable(method)) {
      continue;
    }
    std::int64_t marked = 0;
    const double took = bench::BestSeconds(kRounds, [&] {
      marked = 0;
      lines = ReadThrough(name, [&](nodelist::LineCursor& cursor) {
        nodelist::Line line;
        while (nodelist::NextMarkedLineBy(method, cursor, line)) {
          ++marked;
        }
      });
    });
    std::printf("%-28s %8.2f ms  %lld lines, %lld marked\n", what, took * 1e3,
                static_cast<long long>(lines), static_cast<long long>(marked));
  }
  const double lookup = bench::BestSeconds(kRounds, [&] {
    std::vector<std::vector<nodelist::Found>> found;
    Check(nodelist::LookUpInFile(name, {nodelist::Address{9, 9999, 9, 0}}, found), "lookup");
  });
  std::printf("%-28s %8.2f ms\n", "lookup of 9:9999/9", lookup * 1e3);
  return 0;
}
