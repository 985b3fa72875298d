// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the engine on a trimmed list and the index written for it: random ranges (put in
// order, or taken as they come to reach the refusals), an old trimmed list and a NodeDiff.
// The new list and the new ranges are compared with a model that follows every full-list
// line; after the turnover the new index is loaded back and must give the same ranges.
//
// Input: flag byte (bit 0 ranges in order, bit 1 inside index, bits 2-4 buffer sizes), a
// range count byte, four bytes a range, then the kept lines, "@@@@", the NodeDiff.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apply/engine.h"
#include "apply/turnover.h"
#include "fuzz_support.h"
#include "index/index.h"
#include "locate/discovery.h"
#include "platform/iocodes.h"
#include "report/stop.h"
#include "state/run.h"

namespace {

struct Range {
  long start;
  long count;
};

struct Expected {
  fuzz::ModelStop stop;
  std::vector<std::string> stored;  // after the two header lines
  std::vector<Range> ranges;
};

std::string Refusal(const std::vector<Range>& ranges) {
  long end = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].start < end || ranges[i].start == 0) {
      return "NodeList index ranges overlap or out of order. Range " + std::to_string(i + 1) + ".";
    }
    end = ranges[i].start + ranges[i].count;
    if (end > 65536) {
      return "Trimmed NodeList index passes line 65535 of full NodeList.";
    }
  }
  return "";
}

// The full list is followed line by line: `next` is the next old full-list line, and each
// range is moved or resized by what happens before or inside it.
bool Model(const std::vector<Range>& old, std::string_view list, std::string_view diff,
           Expected& out) {
  out.ranges = old;
  if (std::string refusal = Refusal(old); !refusal.empty()) {
    return out.stop.Set(refusal);
  }
  fuzz::ModelText kept(list, false);
  (void)kept.Line();  // the cut marker and the second header are copied first
  (void)kept.Line();
  fuzz::ModelText nodeDiff(diff, false);
  (void)nodeDiff.Line();
  const auto inside = [&](long line) {
    for (const Range& r : old) {
      if (r.start <= line && line < r.start + r.count) {
        return true;
      }
    }
    return false;
  };
  long next = 1;
  long long moved = 0;
  long long diffLine = 1;
  do {
    const fuzz::ModelCommand command = fuzz::ParseModelCommand(nodeDiff.Line(), ++diffLine);
    if (!command.stopText.empty()) {
      return out.stop.Set(command.stopText);
    }
    if (fuzz::MovesTooMany(moved, command.count)) {
      return false;
    }
    for (std::int32_t i = 0; i < command.count; ++i) {
      if (command.letter == 'A') {
        const std::string line = nodeDiff.Line();
        ++diffLine;
        bool moves = false;
        bool keptHere = false;
        // An empty range stands after the lines before it: a line added at its start goes
        // after it and leaves it where it is.
        const auto before = [&](const Range& r) {
          return next < r.start || (next == r.start && r.count > 0);
        };
        for (std::size_t r = 0; r < old.size(); ++r) {
          if (before(old[r])) {
            moves = true;
          } else if (next < old[r].start + old[r].count) {
            moves = keptHere = true;
          }
        }
        if (moves) {
          const Range& last = out.ranges.back();
          if (last.start + std::max(last.count, 1L) + 1 > 65536) {
            return out.stop.Set(
                "Trimmed NodeList passes line 65535 of full NodeList. NodeDiff line " +
                std::to_string(diffLine) + ".");
          }
        }
        for (std::size_t r = 0; r < old.size(); ++r) {
          if (before(old[r])) {
            ++out.ranges[r].start;
          } else if (next < old[r].start + old[r].count) {
            ++out.ranges[r].count;
          }
        }
        if (keptHere) {
          out.stored.push_back(line);
        }
        continue;
      }
      const bool isKept = inside(next);
      if (isKept) {
        const std::string line = kept.Line();
        if (command.letter == 'C') {
          out.stored.push_back(line);
        }
      }
      if (command.letter == 'D') {
        for (std::size_t r = 0; r < old.size(); ++r) {
          if (next < old[r].start) {
            --out.ranges[r].start;
          } else if (next < old[r].start + old[r].count) {
            --out.ranges[r].count;
          }
        }
      }
      ++next;
    }
  } while (!nodeDiff.Eof());
  return true;
}

constexpr std::size_t kBufferSizes[] = {128, 255, 300, 32764};

// The cut marker and the second line, which every trimmed list begins with and the engine copies
// first.
const std::string kHeaderLines = std::string(locate::kCutMarker) + "\r\n;A second header\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  const std::uint8_t flags = input.Byte();
  const unsigned rangeCount = input.Byte() % 64;
  std::vector<Range> ranges;
  long end = 0;
  for (unsigned i = 0; i < rangeCount; ++i) {
    const std::uint16_t start = input.Word();
    const std::uint16_t count = input.Word();
    if (flags & 1) {  // in order: gaps and lengths below 40, the last may reach 65535
      const long gap = (i == 0 ? 1 : 0) + start % 40;
      const long length = count % 40;
      if (end + gap + length > 65536) {
        break;
      }
      ranges.push_back({end + gap, length});
      end += gap + length;
    } else {
      ranges.push_back({start, count});
    }
  }
  const std::string_view keptLines = input.Until(fuzz::kSplit);
  const std::string_view diff = input.rest;
  const std::string list = kHeaderLines + std::string(keptLines);
  Expected expected;
  if (!Model(ranges, list, diff, expected)) {
    return -1;
  }

  const std::string& console = fuzz::QuietConsole();
  const std::string& dir = fuzz::FreshScratch();
  state::Run run;
  fuzz::PrepareRun(run, dir);
  run.config.InsideIndex = (flags & 2) != 0;
  run.trimmedList = true;
  for (const Range& r : ranges) {
    const state::IndexRange entry{static_cast<std::uint16_t>(r.start),
                                  static_cast<std::uint16_t>(r.count)};
    run.ranges.oldRanges[run.ranges.rangeCount] = entry;
    run.ranges.newRanges[run.ranges.rangeCount] = entry;
    ++run.ranges.rangeCount;
  }
  fuzz::OpenPipeline(run, dir, list, diff, kBufferSizes, flags >> 2);

  const std::optional<std::string> applied = fuzz::ApplyAsModelled(run, console, expected.stop);
  if (!applied) {
    return 0;
  }
  const std::string& header = *applied;
  std::string want = kHeaderLines;
  for (const std::string& line : expected.stored) {
    want += line + "\r\n";
  }
  fuzz::Expect(text::FlushText(run.newNodeListFile) == platform::kIoOk, "flush");
  fuzz::Expect(fuzz::ReadFile(run.newNodeListFile.name) == want, "new trimmed list differs");
  fuzz::Expect(run.ranges.rangeCount == expected.ranges.size(), "range count");
  for (std::size_t i = 0; i < expected.ranges.size(); ++i) {
    const state::IndexRange& got = run.ranges.newRanges[i];
    fuzz::Expect(got.start == expected.ranges[i].start && got.count == expected.ranges[i].count,
                 "new range " + std::to_string(i + 1) + " is " + std::to_string(got.start) + "," +
                     std::to_string(got.count) + " not " +
                     std::to_string(expected.ranges[i].start) + "," +
                     std::to_string(expected.ranges[i].count));
  }

  try {
    apply::FinishNodeDiff(run, header);
  } catch (const report::Stop&) {
    fuzz::Fail("turnover stopped: " + console);
  }
  fuzz::CloseAll(run);
  if (run.newListRejected) {
    // Discovery would refuse the new list (by its header, or an index without the header
    // line): it is kept aside, no index is written for it, and the old list stays current.
    fuzz::Expect(fuzz::ReadFile(dir + "NODELIST.052.rejected") == want, "rejected list differs");
    fuzz::Expect(!std::filesystem::exists(dir + "NODELIST.052") &&
                     !std::filesystem::exists(nodeindex::OutsideIndexName(run, "052")),
                 "a rejected list under the list's name, or its index written");
    return 0;
  }
  fuzz::Expect(fuzz::ReadFile(dir + "NODELIST.052").starts_with(want), "committed list differs");
  // The new index read back as the next run would read it.
  state::Run next;
  fuzz::PrepareRun(next, dir);
  next.currentExtension = "052";
  try {
    nodeindex::LoadIndex(next);
  } catch (const report::Stop&) {
    fuzz::Fail("new index refused: " + console);
  }
  fuzz::Expect(next.ranges.rangeCount == run.ranges.rangeCount, "reloaded range count");
  for (std::size_t i = 0; i < run.ranges.rangeCount; ++i) {
    fuzz::Expect(next.ranges.oldRanges[i].start == run.ranges.newRanges[i].start &&
                     next.ranges.oldRanges[i].count == run.ranges.newRanges[i].count,
                 "reloaded range " + std::to_string(i + 1));
  }
  return 0;
}
