#include "driver/report.h"

#include <array>

#include "config/record.h"
#include "driver/run.h"
#include "driver/stop.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace driver {
namespace {

constexpr std::array<std::string_view, 7> kDayNames{"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes one line with CR LF; the result is discarded, a failing log never stops the run.
void WriteLogText(Run& run, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  (void)platform::Write(run.logFile, line.data(), line.size());
}

std::string CompleteLogName(const Run& run) {
  std::string name = run.config.LogFile;
  if (name.empty()) {
    name = run.programDirectory;
  }
  if (name.empty() || platform::EndsWithSeparator(name)) {
    name += "dorvane.log";
  }
  // The completed name is kept whole, though it may exceed the 40 characters of the field: the
  // record is never written back, and a cut name ("/opt/ftn/bin/dorvane.l", or the program file
  // itself) would send the log to some other file.
  return name;
}

}  // namespace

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
  header += kVersion;
  return header;
}

void OpenLog(Run& run) {
  if (!run.config.LogEnabled) {
    return;
  }
  run.config.LogFile = CompleteLogName(run);
  int result = platform::OpenAppend(run.logFile, run.config.LogFile);
  if (result != 0) {
    result = platform::Create(run.logFile, run.config.LogFile);
  }
  if (result != 0) {
    // The log is not open, so the fatal error below reaches the console only.
    run.config.LogEnabled = false;
    platform::ConsoleLine(run.config.LogFile + "     " + std::to_string(result));
    FatalError(run, "Can't open log file.", 1);
  }
  const platform::DateTime now = platform::Now();
  WriteLogText(run, "");
  WriteLogText(run, RunHeader(now.year, now.month, now.day, now.dayOfWeek));
}

void LogLine(Run& run, char mark, std::string_view text) {
  if (!run.config.LogEnabled || !platform::IsOpen(run.logFile)) {
    return;
  }
  const platform::DateTime now = platform::Now();
  std::string line(1, mark);
  line += ' ' + TwoDigits(now.hour) + ':' + TwoDigits(now.minute) + ':' + TwoDigits(now.second);
  line += "  ";
  line += text;
  WriteLogText(run, line);
}

void FatalError(Run& run, std::string_view text, int exitCode) {
  LogLine(run, kMarkFatal, text);
  constexpr int kPrefixRoom = 16;  // "? FATAL ERROR: " and the cursor's own column
  if (static_cast<int>(text.size()) + kPrefixRoom >
      platform::kConsoleWidth - platform::CursorColumn()) {
    platform::ConsoleEndLine();
  }
  platform::ConsoleLine("? FATAL ERROR: " + std::string(text));
  StopRun(exitCode);
}

void Warning(Run& run, std::string_view text) {
  run.warningFlag = true;
  LogLine(run, kMarkWarning, text);
  platform::ConsoleLine("! WARNING: " + std::string(text));
}

void ReportSuccess(Run& run) {
  const std::string_view report =
      run.warningFlag ? "Process finished with warning(s)." : "Process successfuly finished.";
  LogLine(run, kMarkProgress, report);
  platform::ConsoleLine(report);
}

void CloseLog(Run& run) {
  if (platform::IsOpen(run.logFile)) {
    (void)platform::Close(run.logFile);
  }
}

}  // namespace driver
