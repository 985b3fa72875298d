// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/freeze.h"

#include <chrono>
#include <cstddef>
#include <thread>

#include "config/record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/search.h"
#include "report/polling.h"
#include "state/run.h"

namespace driver {
namespace {

// The wait has no time-out; the pause keeps it from burning a processor while the mailers
// take their seconds to answer.
constexpr std::chrono::milliseconds kCyclePause{100};

std::size_t CountAnswers(const std::string& answerPattern) {
  return platform::FindFiles(answerPattern).size();
}

}  // namespace

FreezeResult FreezeMailers(state::Run& /*run*/, const std::string& requestFile,
                           const std::string& answerPattern, int answersNeeded) {
  platform::File request;
  // A request left by a crashed run, or a link put at its name, is replaced by a new file.
  if (platform::CreateFresh(request, requestFile) != 0) {
    return FreezeResult::kCannotCreate;
  }
  (void)platform::Close(request);
  // The operator, or a log of the console, must see the prompt while the wait lasts.
  platform::FlushConsole();
  for (;;) {
    const std::size_t answers = CountAnswers(answerPattern);
    // The operator's key comes before the count, so a key already waiting ends the wait even
    // when enough mailers have answered. A pending break ends it too and stays pending, so
    // the next application stops the run at its first refresh.
    if (report::KeyOrBreakWaiting()) {
      if (platform::KeyWaiting()) {
        (void)platform::ReadKey();
      }
      return FreezeResult::kStopped;
    }
    if (answers >= static_cast<std::size_t>(answersNeeded)) {
      return FreezeResult::kDone;
    }
    std::this_thread::sleep_for(kCyclePause);
  }
}

void ReleaseFreeze(state::Run& run) {
  if (run.config.FreezeSemaphore.empty()) {
    return;  // the name would be FlagPath itself, a directory
  }
  (void)platform::Erase(run.config.FlagPath + run.config.FreezeSemaphore);
}

}  // namespace driver
