// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// I/O failure reporting: a non-zero DOS result code becomes a fatal error whose message says
// what went wrong and on which operation, with the code as exit code.
#include <string>
#include <string_view>
#include <vector>

#include "platform/removals.h"
#include "report/report.h"

namespace report {

// The message of a DOS I/O result code (platform::kDosResults), or the internal-error text
// for a code that has none.
std::string IoMessage(int code);
// "File: PATH (system error text)" for the failure behind `code`, when the platform noted one
// with that code; nothing otherwise.
std::vector<std::string> FailedFileLines(int code);
// "Directory: PATH (system error text)" for a configured directory the run cannot use, with
// `error` (an errno value) as the reason; the path is shown from the root.
std::string DirectoryLine(std::string_view directory, int error);
// IoMessage + " On: " + operation (the message alone when there is no operation text): what a
// failed file operation stops the run with.
std::string IoFailureText(int code, std::string_view operation);
// The fatal error of a failed file operation: IoFailureText, then FailedFileLines, with the
// code as exit code.
FatalText IoFailure(int code, std::string_view operation);
// Returns when `ioResult` is 0; otherwise FatalError with IoMessage + " On: " + operation,
// followed by the line "File: PATH (system error text)" when the platform noted the failure;
// while a break is pending, UserInterrupt instead: the failure is then the stop of a call that
// waited.
void CheckIo(Log& log, int ioResult, std::string_view operation);
// Syncs the directories a step erased names from (platform/removals.h) and stops as CheckIo
// does, with "Flush directory.", when one cannot be synced: the step must not count as done
// while what it erased may come back.
void SyncRemovals(Log& log, platform::Removals& removals);

}  // namespace report
