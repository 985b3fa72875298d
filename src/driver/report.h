#pragma once
// Reporting on the console and in the log: the run header, log lines with their marks, the
// fatal error, the warning and the end report of an application.
#include <string>
#include <string_view>

namespace driver {

struct Run;

inline constexpr std::string_view kVersion = "1.02ba/2";

// Log marks.
inline constexpr char kMarkProgress = '+';
inline constexpr char kMarkFileOperation = '-';
inline constexpr char kMarkFilesTaken = '~';
inline constexpr char kMarkWarning = '!';
inline constexpr char kMarkFatal = '?';
inline constexpr char kMarkProgram = ':';
inline constexpr char kMarkContinuation = ' ';

// Completes LogFile and opens (or creates) the log, then writes an empty line and the run
// header. Does nothing when LogEnabled is false.
void OpenLog(Run& run);
// One log line: mark, blank, hh:mm:ss, two blanks, text. Errors are ignored.
void LogLine(Run& run, char mark, std::string_view text);
// Logs the text with '?', shows "? FATAL ERROR: " + text on a fresh line when needed, and
// stops the run with the exit code.
[[noreturn]] void FatalError(Run& run, std::string_view text, int exitCode);
// Sets warningFlag, logs the text with '!', shows "! WARNING: " + text.
void Warning(Run& run, std::string_view text);
// The end report of one application.
void ReportSuccess(Run& run);
void CloseLog(Run& run);
// The decimal text of `number`, with a leading "0" when it has one digit.
std::string TwoDigits(int number);
// The run header line for the given date ("----------  Mon 5 Sep 94, Dorvane 1.02ba/2").
std::string RunHeader(int year, int month, int day, int dayOfWeek);

}  // namespace driver
