// SPDX-License-Identifier: GPL-2.0-or-later
#include "status/lastrun.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "text/words.h"

namespace status {
namespace {

// The start of every run header: "----------  Sun 20 Dec 26, Dorvane 1.02ba/2".
constexpr std::string_view kRunHeader = "----------  ";
constexpr std::string_view kProgramPart = ", Dorvane";
// How much of the log's end is read at first; doubled until a run header is in it.
constexpr std::int64_t kFirstTail = 64 * 1024;

// The last `length` bytes of the file, or all of it when it is shorter.
bool ReadTail(platform::File& file, std::int64_t size, std::int64_t length, std::string& tail) {
  const std::int64_t from = size > length ? size - length : 0;
  tail.assign(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  return platform::Seek(file, from) == platform::kIoOk &&
         platform::Read(file, tail.data(), tail.size(), got) == platform::kIoOk &&
         got == tail.size();
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// "M hh:mm:ss  text": a mark, a blank, the time, two blanks.
bool IsEventLine(std::string_view line) {
  if (line.size() < 12 || line[1] != ' ' || line.substr(10, 2) != "  " || line[4] != ':' ||
      line[7] != ':') {
    return false;
  }
  for (const std::size_t at : {2, 3, 5, 6, 8, 9}) {
    if (!text::IsDigit(line[at])) {
      return false;
    }
  }
  return true;
}

std::optional<LastRun> LastRunIn(const std::vector<std::string_view>& lines) {
  std::size_t header = lines.size();
  for (std::size_t i = lines.size(); i > 0; --i) {
    if (lines[i - 1].starts_with(kRunHeader)) {
      header = i - 1;
      break;
    }
  }
  if (header == lines.size()) {
    return std::nullopt;
  }
  LastRun run;
  std::string_view started = lines[header].substr(kRunHeader.size());
  run.started = std::string(started.substr(0, started.find(kProgramPart)));
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    // Continuation lines (the mark is a blank) say more about the line before them.
    if (IsEventLine(lines[i]) && lines[i][0] != ' ') {
      run.mark = lines[i][0];
      run.time = std::string(lines[i].substr(2, 8));
      run.text = std::string(lines[i].substr(12));
      run.events.emplace_back(run.mark, run.text);
    }
  }
  return run;
}

}  // namespace

std::optional<LastRun> ReadLastRun(const std::string& logName, std::string* problem) {
  platform::File file;
  const int opened = platform::OpenRead(file, logName);
  if (opened != platform::kIoOk) {
    if (problem != nullptr && opened != platform::kIoFileNotFound &&
        opened != platform::kIoPathNotFound) {
      *problem = platform::SystemErrorText(platform::LastIoFailure().error);
    }
    return std::nullopt;
  }
  std::int64_t size = 0;
  std::optional<LastRun> last;
  if (platform::Size(file, size) == platform::kIoOk) {
    std::string tail;
    for (std::int64_t length = kFirstTail;; length *= 2) {
      if (!ReadTail(file, size, length, tail)) {
        if (problem != nullptr) {
          *problem = platform::SystemErrorText(platform::LastIoFailure().error);
        }
        break;
      }
      // A header cut at the tail's start is not taken: the next round reads it whole.
      const std::vector<std::string_view> lines = Lines(tail);
      const bool whole = length >= size;
      last = LastRunIn(whole || lines.empty()
                           ? lines
                           : std::vector<std::string_view>(lines.begin() + 1, lines.end()));
      if (last || whole) {
        break;
      }
    }
  }
  (void)platform::Close(file);
  return last;
}

}  // namespace status
