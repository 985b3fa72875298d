// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Mailer freezing: a request file in FlagPath and a wait for the mailers' answer files.
#include <chrono>
#include <cstddef>
#include <string>

namespace state {
struct Run;
}

namespace driver {

enum class FreezeResult { kDone = 0, kCannotCreate = 1, kStopped = 2, kTimedOut = 3 };

struct FreezeOutcome {
  FreezeResult result = FreezeResult::kDone;
  std::size_t answers = 0;  // the answer files the last look found
};

// Creates the request file and waits until `answersNeeded` answer files match `answerPattern`,
// a key is pressed or a break is pending (kStopped), or `limit` has passed (kTimedOut; a limit
// of 0 waits without end).
FreezeOutcome FreezeMailers(const std::string& requestFile, const std::string& answerPattern,
                            int answersNeeded, std::chrono::seconds limit);
// Deletes FlagPath + FreezeSemaphore; errors are ignored.
void ReleaseFreeze(state::Run& run);

}  // namespace driver
