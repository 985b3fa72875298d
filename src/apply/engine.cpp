#include "apply/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "apply/crc.h"
#include "apply/turnover.h"
#include "platform/console.h"
#include "platform/files.h"
#include "report/checkio.h"
#include "report/polling.h"
#include "report/report.h"
#include "state/run.h"
#include "text/textfile.h"
#include "text/words.h"

namespace apply {
namespace {

// Full-list line numbers of a trimmed list are 16-bit quantities in its index.
constexpr std::uint32_t kLastFullListLine = 65535;

// The console is rewritten only after this many more stored lines, so that screen output does
// not dominate the run.
constexpr std::int64_t kRefreshStep = 97;

// Columns (from 1) where ShowProgress puts its three numbers.
constexpr int kDiffLinesColumn = 19;
constexpr int kStoredColumn = 43;
constexpr int kPercentColumn = 62;

// The counters and state of one application.
struct Application {
  state::Run& run;
  std::int64_t diffLinesRead = 1;  // the header line is counted
  std::int64_t linesStored = 0;
  std::int64_t bytesConsumed = 0;
  std::int64_t oldListSize = 0;
  std::int64_t refreshThreshold = 0;
  bool checkCrc = false;
  bool firstLinePending = true;
  // The CRC covers exactly the bytes written after the header, so it is folded over the new
  // list's buffer in whole spans: from crcFrom up to the buffer's position nothing is folded
  // yet. A line that would make the buffer write out is folded on its own.
  bool crcInBuffer = false;
  std::size_t crcFrom = 0;
  std::string firstLine{};
  bool terminal = false;
  std::int64_t fullListPosition = 0;  // trimmed list: old full-list lines passed by C and D
  int rangeCursor = 0;                // trimmed list: first entry a lookup need examine
  std::string scratch{};              // holds a line that does not lie whole in a buffer
};

std::string Padded(std::int64_t number, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(number));
  return text;
}

long Percentage(const Application& app) {
  return ProgressPercentage(app.bytesConsumed, app.oldListSize);
}

std::string ProgressText(const Application& app) {
  return "   NodeDiff read: " + Padded(app.diffLinesRead, 5) +
         "  NodeList stored: " + Padded(app.linesStored, 5) +
         "  Percentage: " + Padded(Percentage(app), 3) + "% complete.";
}

void ShowProgress(Application& app) {
  platform::ConsoleLine(ProgressText(app));
  app.refreshThreshold = 0;
}

// On a terminal the numbers are rewritten in place; elsewhere (a log of cron's mail) only the
// final line is written, whole, so that the output is not a stream of cursor moves. The
// keyboard and a pending break are looked at on every refresh in either case.
void RefreshProgress(Application& app, bool final) {
  if (app.linesStored < app.refreshThreshold)
    return;
  app.refreshThreshold = app.linesStored + kRefreshStep;
  if (app.terminal) {
    platform::RewriteRowAbove({{kDiffLinesColumn, Padded(app.diffLinesRead, 5)},
                               {kStoredColumn, Padded(app.linesStored, 5)},
                               {kPercentColumn, Padded(Percentage(app), 3)}});
  } else if (final) {
    platform::ConsoleLine(ProgressText(app));
  }
  if (report::KeyOrBreakWaiting())
    (void)report::PollKey(app.run.log);
}

void MeasureOldList(Application& app) {
  platform::File file;
  report::CheckIo(app.run.log, platform::OpenRead(file, app.run.nodeListFile.name),
                  "Open NodeList for check size.");
  const int sized = platform::Size(file, app.oldListSize);
  if (sized != 0)
    (void)platform::Close(file);
  report::CheckIo(app.run.log, sized, "Open NodeList for check size.");
  report::CheckIo(app.run.log, platform::Close(file), "Close NodeList.");
}

// Reads a line of the old list or the NodeDiff; the view lasts until the next read of `file`.
std::string_view ReadChecked(Application& app, text::TextFile& file, std::string_view operation) {
  std::string_view line;
  const int result = text::ReadLineView(file, line, app.scratch);
  if (result != 0)
    report::CheckIo(app.run.log, result, operation);
  return line;
}

void WriteChecked(Application& app, std::string_view line) {
  const int result = text::WriteLine(app.run.newNodeListFile, line);
  if (result != 0)
    report::CheckIo(app.run.log, result, "Write new NodeList.");
  ++app.linesStored;
}

void FoldPendingSpan(Application& app) {
  text::TextFile& file = app.run.newNodeListFile;
  if (!app.crcInBuffer || file.position <= app.crcFrom)
    return;
  app.run.crcAccumulator = CrcAddBytes(
      app.run.crcAccumulator,
      std::string_view(text::BufferOf(file) + app.crcFrom, file.position - app.crcFrom));
  app.crcFrom = file.position;
}

// Stores a line of a plain list. The first line stored becomes the new list's header and stays
// out of the CRC; every later one is folded in with its CR LF.
void StoreLine(Application& app, std::string_view line) {
  text::TextFile& file = app.run.newNodeListFile;
  if (!app.crcInBuffer) {
    WriteChecked(app, line);
    if (app.firstLinePending) {
      app.firstLine.assign(line);
      app.firstLinePending = false;
      app.crcInBuffer = app.checkCrc;
      app.crcFrom = file.position;
    }
    return;
  }
  if (file.bufferSize - file.position >= line.size() + 2) {
    WriteChecked(app, line);  // stays in the buffer, folded with its span later
    return;
  }
  FoldPendingSpan(app);
  WriteChecked(app, line);
  app.run.crcAccumulator = CrcAddLine(app.run.crcAccumulator, line);
  app.crcFrom = file.position;
}

void ExecutePlain(Application& app, const Command& command) {
  state::Run& run = app.run;
  for (std::int32_t i = 0; i < command.count; ++i) {
    switch (command.letter) {
      case 'A': {
        const std::string_view line = ReadChecked(app, run.nodeDiffFile, "Read NodeDiff.");
        ++app.diffLinesRead;
        StoreLine(app, line);
        break;
      }
      case 'C': {
        const std::string_view line = ReadChecked(app, run.nodeListFile, "Read NodeList.");
        app.bytesConsumed += static_cast<std::int64_t>(line.size()) + 2;
        StoreLine(app, line);
        break;
      }
      default: {
        // Spelled with a lower-case l, as the system has always reported it.
        const std::string_view line = ReadChecked(app, run.nodeListFile, "Read Nodelist.");
        app.bytesConsumed += static_cast<std::int64_t>(line.size()) + 2;
        break;
      }
    }
  }
}

[[noreturn]] void FullListTooLong(Application& app) {
  report::FatalError(app.run.log,
                     "Trimmed NodeList passes line 65535 of full NodeList. NodeDiff line " +
                         std::to_string(app.diffLinesRead) + ".",
                     1);
}

// The full-list line number of the next old line, refused beyond the 16-bit numbering rather
// than wrapped onto the first lines of the list.
std::uint32_t NextFullListLine(Application& app) {
  if (app.fullListPosition + 1 > kLastFullListLine)
    FullListTooLong(app);
  return static_cast<std::uint32_t>(app.fullListPosition + 1);
}

// A line more in the new full list must still end within the 16-bit numbering, and so must
// the start of a range it moves: an emptied range at line 65535 holds no line, but moved it
// would start at 65536. The last range ends and starts last, since the ranges stay in order.
void CheckRoomForOneMore(Application& app) {
  const state::RangeTables& tables = app.run.ranges;
  if (tables.rangeCount == 0)
    return;
  const state::IndexRange& last = tables.newRanges[tables.rangeCount - 1u];
  // Its last line, or for an empty range its start.
  const std::uint32_t lastLine =
      std::uint32_t{last.start} + std::max(last.count, std::uint16_t{1}) - 1;
  if (lastLine + 1 > kLastFullListLine)
    FullListTooLong(app);
}

// Moves the new ranges from entry `first` on by `delta` lines.
void ShiftRanges(Application& app, int first, int delta) {
  state::RangeTables& tables = app.run.ranges;
  for (int j = first; j < tables.rangeCount; ++j) {
    tables.newRanges[j].start = static_cast<std::uint16_t>(tables.newRanges[j].start + delta);
  }
}

void TrimmedAdd(Application& app) {
  state::Run& run = app.run;
  const std::string_view line = ReadChecked(app, run.nodeDiffFile, "Read NodeDiff.");
  ++app.diffLinesRead;
  const RangeLookup where = LocateInsertion(run.ranges, NextFullListLine(app), app.rangeCursor);
  app.rangeCursor = where.range == kNoRange ? run.ranges.rangeCount : where.range;
  if (where.range == kNoRange)
    return;  // added after the last range: nothing moves
  CheckRoomForOneMore(app);
  if (where.inside) {
    WriteChecked(app, line);
    ++run.ranges.newRanges[where.range].count;
    ShiftRanges(app, where.range + 1, +1);
  } else {
    ShiftRanges(app, where.range, +1);
  }
}

void TrimmedCopyOrDelete(Application& app, char letter) {
  state::Run& run = app.run;
  const RangeLookup where = LocateLine(run.ranges, NextFullListLine(app), app.rangeCursor);
  app.rangeCursor = where.range == kNoRange ? run.ranges.rangeCount : where.range;
  if (where.inside) {
    // The copy's text has no full stop, as the system has always reported it.
    const std::string_view line =
        ReadChecked(app, run.nodeListFile, letter == 'C' ? "Read NodeList" : "Read NodeList.");
    app.bytesConsumed += static_cast<std::int64_t>(line.size()) + 2;
    if (letter == 'C') {
      WriteChecked(app, line);
    } else {
      --run.ranges.newRanges[where.range].count;
      ShiftRanges(app, where.range + 1, -1);
    }
  } else if (letter == 'D' && where.range != kNoRange) {
    ShiftRanges(app, where.range, -1);
  }
  ++app.fullListPosition;
}

void ExecuteTrimmed(Application& app, const Command& command) {
  for (std::int32_t i = 0; i < command.count; ++i) {
    if (command.letter == 'A') {
      TrimmedAdd(app);
    } else {
      TrimmedCopyOrDelete(app, command.letter);
    }
  }
}

// The lookups and the shifts rely on ranges in ascending order that do not overlap and end
// within the 16-bit numbering; an index that breaks this would give a wrong list silently.
void CheckOldRanges(Application& app) {
  const state::RangeTables& tables = app.run.ranges;
  std::uint32_t end = 0;
  for (int i = 0; i < tables.rangeCount; ++i) {
    const state::IndexRange& range = tables.oldRanges[i];
    if (range.start < end || range.start == 0) {
      report::FatalError(
          app.run.log,
          "NodeList index ranges overlap or out of order. Range " + std::to_string(i + 1) + ".", 1);
    }
    end = std::uint32_t{range.start} + range.count;
    if (end > kLastFullListLine + 1) {
      report::FatalError(app.run.log, "Trimmed NodeList index passes line 65535 of full NodeList.",
                         1);
    }
  }
}

void CopyTrimmedHeaderLines(Application& app) {
  for (int i = 0; i < 2; ++i) {
    const std::string_view line = ReadChecked(app, app.run.nodeListFile, "Read NodeList.");
    const int result = text::WriteLine(app.run.newNodeListFile, line);
    if (result != 0)
      report::CheckIo(app.run.log, result, "Write new NodeList.");
  }
}

void CommandLoop(Application& app) {
  state::Run& run = app.run;
  do {
    const std::string_view line = ReadChecked(app, run.nodeDiffFile, "Read NodeDiff command.");
    ++app.diffLinesRead;
    Command command;
    switch (ParseCommand(line, command)) {
      case CommandCheck::kBadCommand:
        report::FatalError(
            run.log, "Bad command in NodeDiff. Line " + std::to_string(app.diffLinesRead) + ".", 1);
      case CommandCheck::kBadParameter:
        report::FatalError(
            run.log,
            "Bad command parameter in NodeDiff. Line " + std::to_string(app.diffLinesRead) + ".",
            1);
      case CommandCheck::kOk:
        break;
    }
    if (run.trimmedList) {
      ExecuteTrimmed(app, command);
    } else {
      ExecutePlain(app, command);
    }
    RefreshProgress(app, false);
  } while (!text::TextEof(run.nodeDiffFile));
}

}  // namespace

CommandCheck ParseCommand(std::string_view line, Command& command) {
  if (line.empty() || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) {
    return CommandCheck::kBadCommand;
  }
  const std::optional<std::int32_t> count = text::ParseCount(line.substr(1));
  if (!count)
    return CommandCheck::kBadParameter;
  command.letter = line[0];
  command.count = *count;
  return CommandCheck::kOk;
}

RangeLookup LocateLine(const state::RangeTables& tables, std::uint32_t line, int from) {
  for (int i = from; i < tables.rangeCount; ++i) {
    const state::IndexRange& range = tables.oldRanges[i];
    if (range.start <= line && line < std::uint32_t{range.start} + range.count) {
      return {true, i};
    }
    if (range.start > line)
      return {false, i};
  }
  return {false, kNoRange};
}

RangeLookup LocateInsertion(const state::RangeTables& tables, std::uint32_t line, int from) {
  RangeLookup where = LocateLine(tables, line, from);
  if (where.inside && tables.oldRanges[where.range].start == line)
    where.inside = false;
  return where;
}

long ProgressPercentage(std::int64_t bytesConsumed, std::int64_t oldListSize) {
  if (oldListSize <= 0)
    return 100;
  return std::lround(static_cast<double>(bytesConsumed) * 100.0 / static_cast<double>(oldListSize));
}

std::string ApplyCommands(state::Run& run) {
  platform::ConsoleLine("New NodeList processing started.");
  report::LogLine(run.log, report::kMarkFileOperation, "New NodeList processing started.");

  Application app{.run = run};
  app.checkCrc = run.config.CheckCrc;
  app.terminal = platform::ConsoleIsTerminal();
  run.crcAccumulator = 0;
  run.log.warningFlag = false;
  if (run.trimmedList)
    CheckOldRanges(app);

  MeasureOldList(app);
  ShowProgress(app);
  if (run.trimmedList)
    CopyTrimmedHeaderLines(app);
  CommandLoop(app);

  FoldPendingSpan(app);
  app.refreshThreshold = 0;
  app.bytesConsumed = app.oldListSize;
  RefreshProgress(app, true);
  return std::move(app.firstLine);
}

void ApplyNodeDiff(state::Run& run) {
  const std::string header = ApplyCommands(run);
  FinishNodeDiff(run, header);
}

}  // namespace apply
