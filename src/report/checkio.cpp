// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/checkio.h"

#include <string_view>

#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "report/polling.h"

namespace report {

// Turns a result code into the text and the stop that a failed file operation ends in. CheckIo
// passes a non-zero code to IoFailure, which joins the table's message, the operation and the line
// about the file. That line comes from the platform's last noted failure and is given only when
// its code equals the one asked for, so an older failure is not blamed.
std::vector<std::string> FailedFileLines(int code) {
  const platform::IoFailure& failure = platform::LastIoFailure();
  if (failure.code != code || failure.path.empty()) {
    return {};
  }
  return {"File: " + failure.path + " (" + platform::SystemErrorText(failure.error) + ")"};
}

std::string DirectoryLine(std::string_view directory, int error) {
  return "Directory: " + platform::AbsolutePath(directory) + " (" +
         platform::SystemErrorText(error) + ")";
}

std::string IoMessage(int code) {
  for (const platform::DosResult& entry : platform::kDosResults) {
    if (entry.code == code) {
      return std::string(entry.message);
    }
  }
  return "Internal error number " + std::to_string(code) + ". Please contact to Quorvix Inc !";
}

std::string IoFailureText(int code, std::string_view operation) {
  std::string message = IoMessage(code);
  // Code 3 with "Create busy flag." gives "Path not found. On: Create busy flag."
  if (!operation.empty()) {
    message += " On: ";
    message += operation;
  }
  return message;
}

FatalText IoFailure(int code, std::string_view operation) {
  return FatalText{IoFailureText(code, operation), FailedFileLines(code), code};
}

void CheckIo(Log& log, int ioResult, std::string_view operation) {
  if (ioResult == platform::kIoOk) {
    return;
  }
  // A break ends a call that waits (signals.h); the failure it leaves is the user's stop.
  if (platform::BreakFlag()) {
    // Does not return, so the fatal error below is reached only when no break is pending.
    UserInterrupt(log);
  }
  FatalError(log, IoFailure(ioResult, operation));
}

void SyncRemovals(Log& log, platform::Removals& removals) {
  CheckIo(log, platform::SyncRemovals(removals), "Flush directory.");
}

}  // namespace report
