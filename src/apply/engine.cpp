// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "apply/crc.h"
#include "apply/turnover.h"
#include "nodelist/edits.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/signals.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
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

// A refresh step of empty lines, written at once past the end of a file.
constexpr std::array<char, 2 * kRefreshStep> kEmptyLines = [] {
  std::array<char, 2 * kRefreshStep> lineEnds{};
  for (std::size_t i = 0; i < lineEnds.size(); i += 2) {
    lineEnds[i] = '\r';
    lineEnds[i + 1] = '\n';
  }
  return lineEnds;
}();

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
  bool spans = true;  // runs of whole lines are copied as spans (EnginePath::kSpans)
  bool firstLinePending = true;
  std::string firstLine{};
  bool terminal = false;
  std::int64_t fullListPosition = 0;     // trimmed list: old full-list lines passed by C and D
  int rangeCursor = 0;                   // trimmed list: first entry a lookup need examine
  std::string scratch{};                 // holds a line that does not lie whole in a buffer
  nodelist::ListEdits* edits = nullptr;  // with LogChanges: told every line taken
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
  if (app.linesStored < app.refreshThreshold) {
    return;
  }
  app.refreshThreshold = app.linesStored + kRefreshStep;
  if (app.terminal) {
    platform::RewriteRowAbove({{kDiffLinesColumn, Padded(app.diffLinesRead, 5)},
                               {kStoredColumn, Padded(app.linesStored, 5)},
                               {kPercentColumn, Padded(Percentage(app), 3)}});
  } else if (final) {
    platform::ConsoleLine(ProgressText(app));
  }
  if (report::KeyOrBreakWaiting()) {
    (void)report::PollKey(app.run.log);
  }
}

void MeasureOldList(Application& app) {
  platform::File file;
  report::CheckIo(app.run.log, platform::OpenRead(file, app.run.nodeListFile.name),
                  "Open NodeList for check size.");
  report::CheckIo(app.run.log, platform::Size(file, app.oldListSize),
                  "Open NodeList for check size.");
  report::CheckIo(app.run.log, platform::Close(file), "Close NodeList.");
}

// Reads a line of the old list or the NodeDiff; the view lasts until the next read of `file`.
std::string_view ReadChecked(Application& app, text::TextFile& file, std::string_view operation) {
  std::string_view line;
  const int result = text::ReadLineView(file, line, app.scratch);
  if (result != platform::kIoOk) {
    report::CheckIo(app.run.log, result, operation);
  }
  return line;
}

void WriteChecked(Application& app, std::string_view line) {
  const int result = text::WriteLine(app.run.newNodeListFile, line);
  if (result != platform::kIoOk) {
    report::CheckIo(app.run.log, result, "Write new NodeList.");
  }
  ++app.linesStored;
}

// Stores a line of a plain list. The first line stored becomes the new list's header and stays
// out of the CRC; every later byte written is folded in as the new list's blocks are written
// out, so the CRC runs over whole blocks.
void StoreLine(Application& app, std::string_view line) {
  WriteChecked(app, line);
  if (app.firstLinePending) {
    text::TextFile& file = app.run.newNodeListFile;
    app.firstLine.assign(line);
    app.firstLinePending = false;
    if (app.checkCrc) {
      file.fold = CrcAddBytes;
      file.folded = 0;
      file.foldFrom = file.written + static_cast<std::int64_t>(file.position);
    }
  }
}

// The lines of the old list (C, D) or of the NodeDiff (A) in a plain list, and what taking one
// line adds to the counters.
struct Source {
  text::TextFile& file;
  std::string_view operation;  // the I/O check of a read
  bool countsBytes;            // C and D: bytesConsumed grows by the line's length + 2
  bool countsDiffLines;        // A: diffLinesRead grows by one
  nodelist::Edit edit;         // what taking a line does to the list
};

void CountTaken(Application& app, const Source& source, std::int64_t lines, std::int64_t bytes) {
  if (source.countsBytes) {
    app.bytesConsumed += bytes;
  }
  if (source.countsDiffLines) {
    app.diffLinesRead += lines;
  }
}

// Past the end of its file every line read is empty; `left` more of them are taken at once.
// Those a C or an A stores are written as they are specified, however many; the break is looked
// at after every refresh step of them, so a run that fills the disk can still be stopped.
void TakeEmptyLines(Application& app, const Source& source, std::int64_t left, bool store) {
  CountTaken(app, source, left, 2 * left);
  if (app.edits != nullptr) {
    nodelist::EditEmptyLines(*app.edits, source.edit, left);
  }
  if (!store) {
    return;
  }
  while (left > 0) {
    if (app.firstLinePending) {
      StoreLine(app, "");
      --left;
      continue;
    }
    const std::int64_t lines = std::min(left, kRefreshStep);
    const int result =
        text::WriteText(app.run.newNodeListFile,
                        std::string_view(kEmptyLines.data(), static_cast<std::size_t>(2 * lines)));
    if (result != platform::kIoOk) {
      report::CheckIo(app.run.log, result, "Write new NodeList.");
    }
    app.linesStored += lines;
    left -= lines;
    if (platform::BreakFlag()) {
      report::UserInterrupt(app.run.log);
    }
  }
}

// Takes `count` lines of `source`, storing them (A, C) or dropping them (D): runs of whole
// lines that may be copied byte for byte as one span, every other line by the line rules.
void TakeLines(Application& app, const Source& source, std::int64_t count, bool store) {
  std::int64_t left = count;
  while (left > 0) {
    // The first line stored is the header, kept apart: it is stored by the line rules.
    if (app.spans && !(store && app.firstLinePending)) {
      std::string_view bytes;
      std::int64_t lines = 0;
      if (const int result = text::TakeWholeLines(source.file, left, bytes, lines);
          result != platform::kIoOk) {
        report::CheckIo(app.run.log, result, source.operation);
      }
      if (lines > 0) {
        if (app.edits != nullptr) {
          nodelist::EditLines(*app.edits, source.edit, bytes);
        }
        if (store) {
          const int result = text::WriteText(app.run.newNodeListFile, bytes);
          if (result != platform::kIoOk) {
            report::CheckIo(app.run.log, result, "Write new NodeList.");
          }
          app.linesStored += lines;
        }
        CountTaken(app, source, lines, static_cast<std::int64_t>(bytes.size()));
        left -= lines;
        continue;
      }
    }
    const std::string_view line = ReadChecked(app, source.file, source.operation);
    if (app.edits != nullptr) {
      nodelist::EditLine(*app.edits, source.edit, line);
    }
    const bool empty = line.empty();
    CountTaken(app, source, 1, static_cast<std::int64_t>(line.size()) + 2);
    if (store) {
      StoreLine(app, line);
    }
    --left;
    if (empty && left > 0 && text::TextEof(source.file)) {
      TakeEmptyLines(app, source, left, store);
      return;
    }
  }
}

void ExecutePlain(Application& app, const Command& command) {
  state::Run& run = app.run;
  switch (command.letter) {
    case 'A':
      TakeLines(app, {run.nodeDiffFile, "Read NodeDiff.", false, true, nodelist::Edit::kAdded},
                command.count, true);
      break;
    case 'C':
      TakeLines(app, {run.nodeListFile, "Read NodeList.", true, false, nodelist::Edit::kCopied},
                command.count, true);
      break;
    default:
      // Spelled with a lower-case l, as the system has always reported it.
      TakeLines(app, {run.nodeListFile, "Read Nodelist.", true, false, nodelist::Edit::kDeleted},
                command.count, false);
      break;
  }
}

[[noreturn]] void FullListTooLong(Application& app) {
  report::FatalError(app.run.log,
                     "Trimmed NodeList passes line 65535 of full NodeList. NodeDiff line " +
                         std::to_string(app.diffLinesRead) + ".",
                     report::kExitFailure);
}

// The full-list line number of the next old line, refused beyond the 16-bit numbering rather
// than wrapped onto the first lines of the list.
std::uint32_t NextFullListLine(Application& app) {
  if (app.fullListPosition + 1 > kLastFullListLine) {
    FullListTooLong(app);
  }
  return static_cast<std::uint32_t>(app.fullListPosition + 1);
}

// A line more in the new full list must still end within the 16-bit numbering, and so must
// the start of a range it moves: an emptied range at line 65535 holds no line, but moved it
// would start at 65536. The last range ends and starts last, since the ranges stay in order.
void CheckRoomForOneMore(Application& app) {
  const state::RangeTables& tables = app.run.ranges;
  if (tables.rangeCount == 0) {
    return;
  }
  const state::IndexRange& last = tables.newRanges[tables.rangeCount - 1u];
  // Its last line, or for an empty range its start.
  const std::uint32_t lastLine =
      std::uint32_t{last.start} + std::max(last.count, std::uint16_t{1}) - 1;
  if (lastLine + 1 > kLastFullListLine) {
    FullListTooLong(app);
  }
}

// Moves the new ranges from entry `first` on by `delta` lines.
void ShiftRanges(Application& app, int first, int delta) {
  state::RangeTables& tables = app.run.ranges;
  for (int j = first; j < tables.rangeCount; ++j) {
    tables.newRanges[j].start = static_cast<std::uint16_t>(tables.newRanges[j].start + delta);
  }
}

// Answers true when the line was added after the last range with the NodeDiff at its end:
// every further line of the command is empty and lands there too, changing nothing.
bool TrimmedAdd(Application& app) {
  state::Run& run = app.run;
  const std::string_view line = ReadChecked(app, run.nodeDiffFile, "Read NodeDiff.");
  ++app.diffLinesRead;
  const RangeLookup where = LocateInsertion(run.ranges, NextFullListLine(app), app.rangeCursor);
  app.rangeCursor = where.range == kNoRange ? run.ranges.rangeCount : where.range;
  if (where.range == kNoRange) {  // added after the last range: nothing moves
    return line.empty() && text::TextEof(run.nodeDiffFile);
  }
  CheckRoomForOneMore(app);
  if (where.inside) {
    WriteChecked(app, line);
    if (app.edits != nullptr) {
      nodelist::EditLine(*app.edits, nodelist::Edit::kAdded, line);
    }
    ++run.ranges.newRanges[where.range].count;
    ShiftRanges(app, where.range + 1, +1);
  } else {
    ShiftRanges(app, where.range, +1);
  }
  return false;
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
    if (app.edits != nullptr) {
      nodelist::EditLine(*app.edits,
                         letter == 'C' ? nodelist::Edit::kCopied : nodelist::Edit::kDeleted, line);
    }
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
      if (TrimmedAdd(app)) {
        app.diffLinesRead += command.count - i - 1;
        return;
      }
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
          "NodeList index ranges overlap or out of order. Range " + std::to_string(i + 1) + ".",
          report::kExitFailure);
    }
    end = std::uint32_t{range.start} + range.count;
    if (end > kLastFullListLine + 1) {
      report::FatalError(app.run.log, "Trimmed NodeList index passes line 65535 of full NodeList.",
                         report::kExitFailure);
    }
  }
}

void CopyTrimmedHeaderLines(Application& app) {
  for (int i = 0; i < 2; ++i) {
    const std::string_view line = ReadChecked(app, app.run.nodeListFile, "Read NodeList.");
    if (app.edits != nullptr) {
      nodelist::EditLine(*app.edits, nodelist::Edit::kCopied, line);
    }
    const int result = text::WriteLine(app.run.newNodeListFile, line);
    if (result != platform::kIoOk) {
      report::CheckIo(app.run.log, result, "Write new NodeList.");
    }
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
            run.log, "Bad command in NodeDiff. Line " + std::to_string(app.diffLinesRead) + ".",
            report::kExitFailure);
      case CommandCheck::kBadParameter:
        report::FatalError(
            run.log,
            "Bad command parameter in NodeDiff. Line " + std::to_string(app.diffLinesRead) + ".",
            report::kExitFailure);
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
  if (!count) {
    return CommandCheck::kBadParameter;
  }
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
    if (range.start > line) {
      return {false, i};
    }
  }
  return {false, kNoRange};
}

RangeLookup LocateInsertion(const state::RangeTables& tables, std::uint32_t line, int from) {
  RangeLookup where = LocateLine(tables, line, from);
  if (where.inside && tables.oldRanges[where.range].start == line) {
    where.inside = false;
  }
  return where;
}

long ProgressPercentage(std::int64_t bytesConsumed, std::int64_t oldListSize) {
  if (oldListSize <= 0) {
    return 100;
  }
  return std::lround(static_cast<double>(bytesConsumed) * 100.0 / static_cast<double>(oldListSize));
}

std::string ApplyCommands(state::Run& run, EnginePath path, nodelist::ListEdits* edits) {
  platform::ConsoleLine("New NodeList processing started.");
  report::LogLine(run.log, report::kMarkFileOperation, "New NodeList processing started.");

  Application app{.run = run};
  app.checkCrc = run.config.CheckCrc;
  app.spans = path == EnginePath::kSpans;
  app.edits = edits;
  app.terminal = platform::ConsoleIsTerminal();
  run.crcAccumulator = 0;
  run.log.warningFlag = false;
  if (run.trimmedList) {
    CheckOldRanges(app);
  }

  MeasureOldList(app);
  ShowProgress(app);
  if (run.trimmedList) {
    CopyTrimmedHeaderLines(app);
  }
  CommandLoop(app);

  text::TextFile& newList = run.newNodeListFile;
  text::FoldWritten(newList);
  run.crcAccumulator = newList.folded;
  newList.fold = nullptr;  // what is written after the commands (an index) is no part of it
  app.refreshThreshold = 0;
  app.bytesConsumed = app.oldListSize;
  RefreshProgress(app, true);
  return std::move(app.firstLine);
}

void ApplyNodeDiff(state::Run& run) {
  std::optional<nodelist::ListEdits> edits;
  if (run.config.LogChanges) {
    edits.emplace();
    std::int64_t diffBytes = 0;
    if (platform::Size(run.nodeDiffFile.handle, diffBytes) == platform::kIoOk) {
      nodelist::ReserveEdits(*edits, diffBytes);
    }
  }
  nodelist::ListEdits* const followed = edits ? &*edits : nullptr;
  const std::string header = ApplyCommands(run, EnginePath::kSpans, followed);
  FinishNodeDiff(run, header, followed);
}

}  // namespace apply
