// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/freeze.h"

#include <chrono>
#include <cstddef>
#include <thread>

#include "config/record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/keyboard.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/polling.h"
#include "report/report.h"
#include "state/run.h"

namespace driver {
namespace {

// The pause keeps the wait from burning a processor while the mailers take their seconds to
// answer.
constexpr std::chrono::milliseconds kCyclePause{100};

std::size_t CountAnswers(const std::string& answerPattern) {
  return platform::FindFiles(answerPattern).size();
}

}  // namespace

FreezeOutcome FreezeMailers(const std::string& requestFile, const std::string& answerPattern,
                            int answersNeeded, std::chrono::seconds limit) {
  platform::File request;
  // A request left by a crashed run, or a link put at its name, is replaced by a new file.
  if (platform::CreateFresh(request, requestFile) != platform::kIoOk) {
    return {FreezeResult::kCannotCreate, 0};
  }
  (void)platform::Close(request);
  // The operator, or a log of the console, must see the prompt while the wait lasts.
  platform::FlushConsole();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t answers = CountAnswers(answerPattern);
    // The operator's key comes before the count, so a key already waiting ends the wait even
    // when enough mailers have answered. A pending break ends it too and stays pending, so
    // the next application stops the run at its first refresh.
    if (report::KeyOrBreakWaiting()) {
      if (platform::KeyWaiting()) {
        (void)platform::ReadKey();
      }
      return {FreezeResult::kStopped, answers};
    }
    if (answers >= static_cast<std::size_t>(answersNeeded)) {
      return {FreezeResult::kDone, answers};
    }
    // A mailer that has no freeze semaphores never answers: an unattended run must not wait
    // for it without end.
    if (limit.count() != 0 && std::chrono::steady_clock::now() >= deadline) {
      return {FreezeResult::kTimedOut, answers};
    }
    std::this_thread::sleep_for(kCyclePause);
  }
}

void ReleaseFreeze(state::Run& run) {
  if (run.config.FreezeSemaphore.empty()) {
    return;  // the name would be FlagPath itself, a directory
  }
  // The mailers stay frozen while the request is there: a request that cannot go is said.
  const std::string request = run.config.FlagPath + run.config.FreezeSemaphore;
  const int erased = platform::Erase(request);
  if (erased != platform::kIoOk && platform::IsRegularFile(request)) {
    report::Warning(run.log, "Semaphore file not deleted: the mailers stay frozen.",
                    report::FailedFileLines(erased));
  }
}

}  // namespace driver
