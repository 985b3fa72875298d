// SPDX-License-Identifier: GPL-2.0-or-later
#include "index/index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/commit.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/signals.h"
#include "platform/temporary.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/polling.h"
#include "report/report.h"
#include "state/run.h"
#include "text/textfile.h"
#include "text/words.h"

namespace nodeindex {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kRecordSize = 4;  // start and count, unsigned 16-bit little-endian
// The outside index file is written under a temporary name of this suffix
// (NODELIST.i52.4711.tmp), which the search for NodeLists (NAME.???) passes over.
constexpr std::string_view kTemporarySuffix = ".tmp";
// Bytes taken per read while scanning: index lines are short, so one read usually holds one.
constexpr std::size_t kScanChunk = 512;

constexpr std::string_view kHeaderLine = ";I";
// Each range is its start and its count, right-aligned in 6 characters each.
constexpr std::size_t kFieldWidth = 6;
// A data line holds six ranges: ";I" and 72 characters, 74 in all. A new line is begun when
// the count of characters tracked for the current line exceeds 70.
constexpr std::size_t kLineBreakAfter = 70;

// What stops a run that reads the index: a damaged index's message, or a failed read's.
using Stop = std::optional<report::FatalText>;

Stop Damaged(std::string text) {
  return report::FatalText{std::move(text), {}, report::kExitFailure};
}

// The result of a file operation as the stop it makes, none when it succeeded.
Stop Failed(int code, std::string_view operation) {
  return code == platform::kIoOk ? Stop() : Stop(report::IoFailure(code, operation));
}

Stop StoreRange(state::RangeTables& tables, std::uint16_t start, std::uint16_t count) {
  if (tables.rangeCount >= state::kMaxRanges) {
    return Damaged("NodeList index holds more than " + std::to_string(state::kMaxRanges) +
                   " ranges. Index too large.");
  }
  tables.oldRanges[tables.rangeCount] = state::IndexRange{start, count};
  tables.newRanges[tables.rangeCount] = state::IndexRange{start, count};
  ++tables.rangeCount;
  return std::nullopt;
}

// The first kept range holds the full list's header (line 1), which a trimmed list carries as
// its line 3: an index that begins later describes a list without its header.
Stop RequireHeaderRange(const state::RangeTables& tables, std::string_view damaged) {
  if (tables.rangeCount > 0 && tables.oldRanges[0].start != 1) {
    return Damaged(std::string(damaged));
  }
  return std::nullopt;
}

// Reads exactly `size` bytes at `position` (fewer only at the end of the file).
int ReadAt(platform::File& file, std::int64_t position, char* buffer, std::size_t size,
           std::size_t& got) {
  got = 0;
  const int result = platform::Seek(file, position);
  return result != platform::kIoOk ? result : platform::Read(file, buffer, size, got);
}

// The outside index file: 4-byte records and nothing else. The tables hold 2,560 records, so
// one record more than that is all that needs reading to know that the file is too large.
Stop LoadOutsideIndex(state::RangeTables& tables, platform::File& file) {
  std::vector<char> bytes((state::kMaxRanges + 1) * kRecordSize);
  std::size_t size = 0;
  if (ReadAt(file, 0, bytes.data(), bytes.size(), size) != platform::kIoOk) {
    return Damaged("Index file damaged.");
  }
  for (std::size_t at = 0; at < size; at += kRecordSize) {
    if (size - at < kRecordSize) {
      return Damaged("Index file damaged.");
    }
    const auto* record = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    if (Stop stop = StoreRange(tables, static_cast<std::uint16_t>(record[0] | (record[1] << 8)),
                               static_cast<std::uint16_t>(record[2] | (record[3] << 8)))) {
      return stop;
    }
  }
  if (Stop stop = RequireHeaderRange(tables, "Index file damaged.")) {
    return stop;
  }
  return Failed(platform::Close(file), "Close outside index.");
}

// Ctrl-Z ends the file wherever it stands: a line that holds one is cut there and is the last.
bool CutAtCtrlZ(std::string& line) {
  const std::size_t at = line.find(kCtrlZ);
  if (at == std::string::npos) {
    return false;
  }
  line.resize(at);
  return true;
}

// A data line: ";I" and then pairs of start and count from word 2 on. Word 1 is not examined.
Stop TakeDataLine(state::RangeTables& tables, std::string_view line) {
  for (int k = 2;; k += 2) {
    const std::string_view startWord = text::NthWord(line, k);
    if (startWord.empty()) {
      return std::nullopt;
    }
    const std::string_view countWord = text::NthWord(line, k + 1);
    const std::optional<std::uint16_t> start = text::WordNumber(startWord);
    const std::optional<std::uint16_t> count = text::WordNumber(countWord);
    if (!start || !count) {  // an empty count word is no number either
      return Damaged("NodeList inside index corrupt.");
    }
    if (Stop stop = StoreRange(tables, *start, *count)) {
      return stop;
    }
  }
}

// The inside index: found by reading the list backwards from its end up to the marker line,
// then read forwards to the end of the file (or a Ctrl-Z).
Stop LoadInsideIndex(state::RangeTables& tables, const std::string& listName) {
  platform::File file;
  std::int64_t size = 0;
  int opened = platform::OpenRead(file, listName);
  if (opened == platform::kIoOk) {
    opened = platform::Size(file, size);
  }
  if (opened == platform::kIoOk) {
    opened = platform::Seek(file, size);
  }
  if (Stop stop = Failed(opened, "Open inside Index.")) {
    return stop;
  }
  std::string line;
  do {
    if (Stop stop = Failed(ReadPreviousLine(file, line), "Searching inside Index.")) {
      return stop;
    }
  } while (line != kIndexMarker && !line.starts_with(";S"));
  if (line != kIndexMarker) {
    return Damaged("NodeList indexes not found.");
  }
  for (int skipped = 0; skipped < 2; ++skipped) {
    if (Stop stop = Failed(ReadRawLine(file, line), "Skip inside Index header.")) {
      return stop;
    }
  }
  bool ended = CutAtCtrlZ(line);
  if (line != kHeaderLine) {
    return Damaged("NodeList inside index corrupt.");
  }
  while (!ended) {
    std::int64_t position = 0;
    if (Stop stop = Failed(platform::Position(file, position), "Read inside Index.")) {
      return stop;
    }
    if (position >= size) {
      break;
    }
    if (Stop stop = Failed(ReadRawLine(file, line), "Read inside Index.")) {
      return stop;
    }
    ended = CutAtCtrlZ(line);
    if (Stop stop = TakeDataLine(tables, line)) {
      return stop;
    }
  }
  if (Stop stop = RequireHeaderRange(tables, "NodeList inside index corrupt.")) {
    return stop;
  }
  return Failed(platform::Close(file), "Close inside index.");
}

std::string RightAligned(std::uint16_t number) {
  std::string text = std::to_string(number);
  text.insert(0, kFieldWidth - text.size(), ' ');
  return text;
}

void WriteInsideIndex(state::Run& run) {
  text::TextFile& out = run.newNodeListFile;
  const auto write = [&](std::string_view part) {
    report::CheckIo(run.log, text::WriteText(out, part), "Update inside Index.");
  };
  write(kIndexMarker);
  write("\r\n");
  write(kHeaderLine);
  std::size_t lineChars = kHeaderLine.size();
  bool onHeaderLine = true;
  for (std::size_t i = 0; i < run.ranges.rangeCount; ++i) {
    if (onHeaderLine || lineChars > kLineBreakAfter) {
      write("\r\n");
      write(kHeaderLine);
      lineChars = kHeaderLine.size();
      onHeaderLine = false;
    }
    const state::IndexRange& range = run.ranges.newRanges[i];
    write(RightAligned(range.start) + RightAligned(range.count));
    lineChars += 2 * kFieldWidth;
  }
  write("\r\n");
  // An outside index file of the new list's name is left from an older list of the same day
  // number; it would be read in preference to the index just written.
  const std::string stale = OutsideIndexName(run, run.nextExtension);
  if (platform::IsRegularFile(stale)) {
    report::CheckIo(run.log, platform::Erase(stale), "Erase old index file.");
  }
  report::LogLine(run.log, report::kMarkProgress, "New inside index created.");
}

// The new outside index file is written under a temporary name, forced to disk and only then
// renamed, so that a stop at any moment leaves either no index or a complete one under the
// final name, and the index is in place before anything old is erased.
void WriteOutsideIndex(state::Run& run) {
  const std::string finalName = OutsideIndexName(run, run.nextExtension);
  std::string bytes;
  bytes.reserve(run.ranges.rangeCount * kRecordSize);
  for (std::size_t i = 0; i < run.ranges.rangeCount; ++i) {
    const state::IndexRange& range = run.ranges.newRanges[i];
    bytes.push_back(static_cast<char>(range.start & 0xff));
    bytes.push_back(static_cast<char>(range.start >> 8));
    bytes.push_back(static_cast<char>(range.count & 0xff));
    bytes.push_back(static_cast<char>(range.count >> 8));
  }
  platform::File file;
  std::string temporary;
  if (platform::CreateTemporary(file, finalName, kTemporarySuffix, temporary) != platform::kIoOk) {
    report::FatalError(run.log, "Error creating index file.", report::kExitFailure);
  }
  const platform::CommitResult commit = platform::CommitFile(file, temporary, finalName, bytes);
  switch (commit.failedStep) {
    case platform::CommitStep::kDone:
      break;
    case platform::CommitStep::kWrite:
    case platform::CommitStep::kSync:
      report::FatalError(run.log, "Error writing index file.", report::kExitFailure);
    case platform::CommitStep::kClose:
      report::CheckIo(run.log, commit.code, "Close index file.");
      break;
    case platform::CommitStep::kRename:
    case platform::CommitStep::kSyncDirectory:
      report::CheckIo(run.log, commit.code, "Rename index file.");
      break;
  }
  report::LogLine(run.log, report::kMarkProgress, "New outside index file created.");
}

}  // namespace

std::string OutsideIndexName(const std::string& nodeListPath, const std::string& listName,
                             const std::string& extension) {
  return nodeListPath + listName + ".i" + std::string(text::LastTwoCharacters(extension));
}

std::string OutsideIndexName(const state::Run& run, const std::string& extension) {
  return OutsideIndexName(run.config.NodeListPath, run.sectionListName, extension);
}

int ReadRawLine(platform::File& file, std::string& line) {
  line.clear();
  std::int64_t position = 0;
  int result = platform::Position(file, position);
  std::array<char, kScanChunk> chunk{};
  while (result == platform::kIoOk) {
    std::size_t got = 0;
    result = platform::Read(file, chunk.data(), chunk.size(), got);
    if (result != platform::kIoOk || got == 0) {
      break;  // the end of the file ends the line too
    }
    const void* cr = std::memchr(chunk.data(), kCarriageReturn, got);
    if (!cr) {
      text::AppendKept(line, chunk.data(), got);
      position += static_cast<std::int64_t>(got);
      continue;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(cr) - chunk.data());
    text::AppendKept(line, chunk.data(), length);
    if (length + 1 < got) {
      // The byte after the CR (its LF) is dropped: the next line starts after it.
      return platform::Seek(file, position + static_cast<std::int64_t>(length) + 2);
    }
    char dropped = 0;
    std::size_t droppedGot = 0;
    return platform::Read(file, &dropped, 1, droppedGot);
  }
  return result;
}

int ReadPreviousLine(platform::File& file, std::string& line) {
  line.clear();
  std::int64_t position = 0;
  int result = platform::Position(file, position);
  if (result != platform::kIoOk) {
    return result;
  }
  if (position <= 0) {
    return platform::kIoDiskRead;  // there is no line before the start of the file
  }
  std::array<char, kScanChunk> chunk{};
  // The previous line ends before its line end: its LF and CR, where they are (the last line
  // of a file may have none).
  std::int64_t from = std::max<std::int64_t>(0, position - static_cast<std::int64_t>(kScanChunk));
  std::size_t got = 0;
  result = ReadAt(file, from, chunk.data(), static_cast<std::size_t>(position - from), got);
  if (result != platform::kIoOk) {
    return result;
  }
  std::size_t stop = got;
  if (stop > 0 && chunk[stop - 1] == kLineFeed) {
    --stop;
  }
  if (stop > 0 && chunk[stop - 1] == kCarriageReturn) {
    --stop;
  }
  // Back to the line feed before the line, or to the start of the file.
  std::int64_t lineStart = 0;
  for (;;) {
    std::size_t at = stop;
    while (at > 0 && chunk[at - 1] != kLineFeed) {
      --at;
    }
    if (at > 0) {
      lineStart = from + static_cast<std::int64_t>(at);
      break;
    }
    if (from == 0) {
      break;
    }
    const std::int64_t chunkEnd = from;
    from = std::max<std::int64_t>(0, chunkEnd - static_cast<std::int64_t>(kScanChunk));
    result = ReadAt(file, from, chunk.data(), static_cast<std::size_t>(chunkEnd - from), got);
    if (result != platform::kIoOk) {
      return result;
    }
    stop = got;
  }
  result = platform::Seek(file, lineStart);
  if (result == platform::kIoOk) {
    result = ReadRawLine(file, line);
  }
  return result != platform::kIoOk ? result : platform::Seek(file, lineStart);
}

std::optional<report::FatalText> ReadIndex(const std::string& listName,
                                           const std::string& outsideName,
                                           state::RangeTables& tables) {
  tables.rangeCount = 0;
  platform::File outside;
  if (platform::OpenRead(outside, outsideName) == platform::kIoOk) {
    return LoadOutsideIndex(tables, outside);
  }
  return LoadInsideIndex(tables, listName);
}

void LoadIndex(state::Run& run) {
  const std::string listName =
      run.config.NodeListPath + run.sectionListName + "." + run.currentExtension;
  const std::optional<report::FatalText> stop =
      ReadIndex(listName, OutsideIndexName(run, run.currentExtension), run.ranges);
  if (stop) {
    // A break ends a read that waits (signals.h); the failure it leaves is the user's stop.
    if (platform::BreakFlag()) {
      report::UserInterrupt(run.log);
    }
    report::FatalError(run.log, *stop);
  }
}

void WriteIndex(state::Run& run) {
  if (run.config.InsideIndex) {
    WriteInsideIndex(run);
  } else {
    WriteOutsideIndex(run);
  }
}

}  // namespace nodeindex
