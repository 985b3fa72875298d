// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the reading of a trimmed list's index: LoadIndex on a random outside index file or on
// a list with a random inside-index tail, and the raw line readers forwards and backwards.
//
// Input: a mode byte (0 outside, 1 inside behind the marker, 2 inside as it comes, 3 the raw
// readers), then the file's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "index/index.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "report/stop.h"
#include "state/run.h"

namespace {

void OutsideIndex(const std::string& dir, std::string_view bytes) {
  fuzz::WriteFile(dir + "NODELIST.045", ";A list\r\n");
  fuzz::WriteFile(dir + "NODELIST.i45", bytes);
  const std::string& console = fuzz::QuietConsole();
  state::Run run;
  fuzz::PrepareRun(run, dir);
  // Whole records that fit the tables, the first of them holding the header (line 1).
  const bool fits = bytes.size() % 4 == 0 && bytes.size() / 4 <= state::kMaxRanges &&
                    (bytes.empty() || (bytes[0] == 1 && bytes[1] == 0));
  try {
    nodeindex::LoadIndex(run);
  } catch (const report::Stop&) {
    fuzz::Expect(!fits, "a sound index refused: " + console);
    return;
  }
  fuzz::Expect(fits, "a broken index taken");
  fuzz::Expect(run.ranges.rangeCount == bytes.size() / 4, "one range a record");
  for (std::size_t i = 0; i < run.ranges.rangeCount; ++i) {
    const auto* record = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
    fuzz::Expect(run.ranges.oldRanges[i].start == (record[0] | record[1] << 8) &&
                     run.ranges.oldRanges[i].count == (record[2] | record[3] << 8),
                 "range " + std::to_string(i + 1));
  }
}

void InsideIndex(const std::string& dir, std::string_view tail, bool behindMarker) {
  std::string list = ";A cut\r\n;A header\r\n,1,Node\r\n";
  if (behindMarker) {
    list += std::string(nodeindex::kIndexMarker) + "\r\n";
  }
  list += tail;
  fuzz::WriteFile(dir + "NODELIST.045", list);
  fuzz::QuietConsole();
  state::Run run;
  fuzz::PrepareRun(run, dir);
  try {
    nodeindex::LoadIndex(run);
  } catch (const report::Stop&) {
    return;  // refusals are fine; only a crash, a hang or a wild read is a finding
  }
  fuzz::Expect(run.ranges.rangeCount <= state::kMaxRanges, "range count within the tables");
}

// A file of CR LF lines (no stray CR or LF, at most 255 characters) reads the same forwards
// with ReadRawLine and backwards with ReadPreviousLine.
void RawReaders(const std::string& dir, std::string_view bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : bytes) {
    if (c == '\n' || current.size() == 255) {
      lines.push_back(current);
      current.clear();
    }
    if (c != '\n' && c != '\r') {
      current += c;
    }
  }
  lines.push_back(current);
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  const std::string path = dir + "RAW";
  fuzz::WriteFile(path, text);

  platform::File file;
  fuzz::Expect(platform::OpenRead(file, path) == platform::kIoOk, "open");
  std::vector<std::string> forwards;
  for (;;) {
    std::int64_t position = 0;
    fuzz::Expect(platform::Position(file, position) == platform::kIoOk, "position");
    if (position >= static_cast<std::int64_t>(text.size())) {
      break;
    }
    std::string line;
    fuzz::Expect(nodeindex::ReadRawLine(file, line) == platform::kIoOk, "forward read");
    forwards.push_back(line);
  }
  fuzz::Expect(forwards == lines, "forward lines");
  std::vector<std::string> backwards;
  fuzz::Expect(platform::Seek(file, static_cast<std::int64_t>(text.size())) == 0, "seek");
  for (;;) {
    std::int64_t position = 0;
    fuzz::Expect(platform::Position(file, position) == platform::kIoOk, "position");
    std::string line;
    const int result = nodeindex::ReadPreviousLine(file, line);
    if (position == 0) {
      fuzz::Expect(result != 0, "a line before the start");
      break;
    }
    fuzz::Expect(result == 0, "backward read");
    backwards.insert(backwards.begin(), line);
    fuzz::Expect(backwards.size() <= lines.size(), "more lines backwards than there are");
  }
  fuzz::Expect(backwards == lines, "backward lines");
  (void)platform::Close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  const std::uint8_t mode = input.Byte() % 4;
  const std::string& dir = fuzz::FreshScratch();
  switch (mode) {
    case 0:
      OutsideIndex(dir, input.rest);
      break;
    case 1:
    case 2:
      InsideIndex(dir, input.rest, mode == 1);
      break;
    default:
      RawReaders(dir, input.rest);
      break;
  }
  return 0;
}
