// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report.h"

#include <array>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/stop.h"
#include "report/version.h"

namespace report {
namespace {

constexpr unsigned kLogFileMode = 0640;

constexpr std::array<std::string_view, 7> kDayNames{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes one line with CR LF; the result is discarded, a failing log never stops the run.
void WriteLogText(Log& log, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  (void)platform::Write(log.file, line.data(), line.size());
}

}  // namespace

std::string CompleteLogName(std::string_view logFile, std::string_view programDirectory,
                            std::string_view installedLogDirectory) {
  std::string name(logFile);
  if (name.empty()) {
    name = installedLogDirectory.empty() ? programDirectory : installedLogDirectory;
  }
  if (name.empty() || platform::EndsWithSeparator(name)) {
    name += "dorvane.log";
  }
  // The completed name is kept whole, though it may exceed the 40 characters of the field: the
  // record is never written back, and a cut name ("/opt/ftn/bin/dorvane.l", or the program file
  // itself) would send the log to some other file.
  return name;
}

std::string TwoDigits(int number) {
  std::string text = std::to_string(number);
  return text.size() == 1 ? "0" + text : text;
}

std::string RunHeader(int year, int month, int day, int dayOfWeek) {
  std::string header = "----------  ";
  header += kDayNames[static_cast<std::size_t>(dayOfWeek) % kDayNames.size()];
  header += " " + std::to_string(day) + " ";
  header += kMonthNames[static_cast<std::size_t>(month - 1) % kMonthNames.size()];
  header += " " + std::to_string(year % 100) + ", Dorvane ";
  header += ProgramVersion();
  return header;
}

void OpenLog(Log& log, bool enabled, std::string_view logFile, std::string_view programDirectory) {
  log.enabled = enabled;
  if (!log.enabled) {
    return;
  }
  log.name = CompleteLogName(logFile, programDirectory);
  // One open both appends and creates, so a log that another copy creates at the same moment
  // is never truncated; a link at its name, or anything but a regular file, is refused. A new
  // log is the owner's and the group's to read, as logrotate creates it.
  const int result = platform::AppendOrCreate(log.file, log.name, kLogFileMode);
  if (result != platform::kIoOk) {
    // The log is not open, so the fatal error below reaches the console only.
    log.enabled = false;
    platform::ConsoleMessage(log.name + "     " + std::to_string(result));
    FatalError(log, "Can't open log file.", kExitFailure, FailedFileLines(result));
  }
  const platform::DateTime now = platform::Now();
  WriteLogText(log, "");
  WriteLogText(log, RunHeader(now.year, now.month, now.day, now.dayOfWeek));
}

void LogLine(Log& log, char mark, std::string_view text) {
  if (!log.enabled || !platform::IsOpen(log.file)) {
    return;
  }
  const platform::DateTime now = platform::Now();
  std::string line(1, mark);
  line += ' ' + TwoDigits(now.hour) + ':' + TwoDigits(now.minute) + ':' + TwoDigits(now.second);
  line += "  ";
  line += text;
  WriteLogText(log, line);
}

void FatalError(Log& log, std::string_view text, int exitCode) {
  FatalError(log, text, exitCode, {});
}

void FatalError(Log& log, std::string_view text, int exitCode,
                const std::vector<std::string>& details) {
  LogLine(log, kMarkFatal, text);
  for (const std::string& detail : details) {
    LogLine(log, kMarkContinuation, detail);
  }
  constexpr int kPrefixRoom = 16;  // "? FATAL ERROR: " and the cursor's own column
  if (static_cast<int>(text.size()) + kPrefixRoom >
      platform::kConsoleWidth - platform::CursorColumn()) {
    platform::ConsoleEndLine();
  }
  platform::ConsoleMessage("? FATAL ERROR: " + std::string(text));
  for (const std::string& detail : details) {
    platform::ConsoleMessage(detail);
  }
  StopRun(exitCode);
}

void FatalError(Log& log, const FatalText& fatal) {
  FatalError(log, fatal.text, fatal.exitCode, fatal.details);
}

void Warning(Log& log, std::string_view text) {
  Warning(log, text, {});
}

void Warning(Log& log, std::string_view text, const std::vector<std::string>& details) {
  log.warningFlag = true;
  LogLine(log, kMarkWarning, text);
  for (const std::string& detail : details) {
    LogLine(log, kMarkContinuation, detail);
  }
  platform::ConsoleMessage("! WARNING: " + std::string(text));
  for (const std::string& detail : details) {
    platform::ConsoleMessage(detail);
  }
}

void ReportSuccess(Log& log) {
  const std::string_view report =
      log.warningFlag ? "Process finished with warning(s)." : "Process successfuly finished.";
  LogLine(log, kMarkProgress, report);
  platform::ConsoleLine(report);
}

void CloseLog(Log& log) {
  if (platform::IsOpen(log.file)) {
    (void)platform::Close(log.file);
  }
}

}  // namespace report
