// SPDX-License-Identifier: GPL-2.0-or-later
// Generates a NodeList of about the size asked for, the NodeDiff to the list of the week
// after (with a share of the lines changed) and that next list, for the apply benchmark.
//   gen_diff BYTES DIRECTORY [PERCENT]
// writes DIRECTORY/NODELIST.045, DIRECTORY/NODEDIFF.052 and DIRECTORY/EXPECTED.052, each
// list with the CRC its header announces.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gen/nodelist_gen.h"

namespace {

bool WriteList(const std::string& name, const std::vector<std::string>& lines) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) {
    return false;
  }
  const std::string bytes = testgen::FileBytes(lines);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_diff BYTES DIRECTORY [PERCENT]\n");
    return 2;
  }
  const long long bytes = std::atoll(argv[1]);
  const std::string dir = std::string(argv[2]) + "/";
  const double percent = argc > 3 ? std::atof(argv[3]) : 2.0;

  // Day 45 of 2025 and the week after, day 52.
  const testgen::NodeListText old = testgen::GenerateNodeListOfSize(
      45, bytes > 0 ? static_cast<std::size_t>(bytes) : 0, 2025, 45, "Benchnet");
  const testgen::WeeklyStep step = testgen::NextWeek(old, 52, percent, "Benchnet");
  if (!WriteList(dir + "NODELIST.045", old.lines) || !WriteList(dir + "NODEDIFF.052", step.diff) ||
      !WriteList(dir + "EXPECTED.052", step.next.lines)) {
    std::perror("gen_diff");
    return 1;
  }
  std::printf("%zu lines, %zu NodeDiff lines\n", old.lines.size(), step.diff.size());
  return 0;
}
