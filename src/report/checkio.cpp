#include "report/checkio.h"

#include <string_view>

#include "platform/iocodes.h"
#include "platform/signals.h"
#include "report/polling.h"

namespace report {

std::string IoMessage(int code) {
  for (const platform::DosResult& entry : platform::kDosResults) {
    if (entry.code == code) {
      return std::string(entry.message);
    }
  }
  return "Internal error number " + std::to_string(code) + ". Please contact to Quorvix Inc !";
}

void CheckIo(Log& log, int ioResult, std::string_view operation) {
  if (ioResult == 0) {
    return;
  }
  // A break ends a call that waits (signals.h); the failure it leaves is the user's stop.
  if (platform::BreakFlag()) {
    UserInterrupt(log);
  }
  std::string message = IoMessage(ioResult);
  if (!operation.empty()) {
    message += " On: ";
    message += operation;
  }
  FatalError(log, message, ioResult);
}

}  // namespace report
