// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reporting on the console and in the log: the run header, log lines with their marks, the
// fatal error, the warning and the end report of an application. Everything that reports
// shares one Log, the open log file and the run's warning flag.
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/installed.h"
#include "report/exitcodes.h"

namespace report {

// Log marks.
inline constexpr char kMarkProgress = '+';
inline constexpr char kMarkFileOperation = '-';
inline constexpr char kMarkFilesTaken = '~';
inline constexpr char kMarkWarning = '!';
inline constexpr char kMarkFatal = '?';
inline constexpr char kMarkProgram = ':';
inline constexpr char kMarkContinuation = ' ';

struct Log {
  platform::File file;       // open while the run logs
  std::string name;          // the log file's completed name
  bool enabled = false;      // LogEnabled, switched off when the log cannot be opened
  bool warningFlag = false;  // set by Warning, cleared when an application starts
};

// The log's name completed from `logFile`: empty is the installed log directory, in a build
// that has one, else the program's directory; and a name that is empty or ends in a separator
// gets "dorvane.log".
std::string CompleteLogName(
    std::string_view logFile, std::string_view programDirectory,
    std::string_view installedLogDirectory = platform::BuildDefaults().logDirectory);
// Completes the log's name from `logFile` as CompleteLogName does and opens (or creates) it,
// readable by its owner and group only (less the umask), then writes an empty line and the run
// header. Does nothing when `enabled` is false.
void OpenLog(Log& log, bool enabled, std::string_view logFile, std::string_view programDirectory);
// One log line: mark, blank, hh:mm:ss, two blanks, text. Errors are ignored.
void LogLine(Log& log, char mark, std::string_view text);
// Logs the text with '?', shows "? FATAL ERROR: " + text on a fresh line when needed, and
// stops the run with the exit code.
[[noreturn]] void FatalError(Log& log, std::string_view text, int exitCode);
// FatalError followed by lines of their own that say more about it (the file a failed operation
// was on, the places a configuration was looked for), logged as continuation lines.
[[noreturn]] void FatalError(Log& log, std::string_view text, int exitCode,
                             const std::vector<std::string>& details);
// A fatal error as a value: its text, the lines that follow it and its exit code. A stop whose
// text is made in one place is given by such a value, so that the status report can name the
// stop a run would come to exactly as the run would make it.
struct FatalText {
  std::string text;
  std::vector<std::string> details;
  int exitCode = kExitFailure;
  bool operator==(const FatalText&) const = default;
};
[[noreturn]] void FatalError(Log& log, const FatalText& fatal);
// Sets warningFlag, logs the text with '!', shows "! WARNING: " + text.
void Warning(Log& log, std::string_view text);
// Warning followed by lines of their own that say more about it (the file a failed operation
// was on), logged as continuation lines.
void Warning(Log& log, std::string_view text, const std::vector<std::string>& details);
// The end report of one application.
void ReportSuccess(Log& log);
void CloseLog(Log& log);
// The decimal text of `number`, with a leading "0" when it has one digit.
std::string TwoDigits(int number);
// The run header line for the given date ("----------  Mon 5 Sep 94, Dorvane 1.02ba/2").
std::string RunHeader(int year, int month, int day, int dayOfWeek);

}  // namespace report
