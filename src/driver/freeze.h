// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Mailer freezing: a request file in FlagPath and a wait for the mailers' answer files.
#include <string>

namespace state {
struct Run;
}

namespace driver {

enum class FreezeResult { kDone = 0, kCannotCreate = 1, kStopped = 2 };

FreezeResult FreezeMailers(state::Run& run, const std::string& requestFile,
                           const std::string& answerPattern, int answersNeeded);
// Deletes FlagPath + FreezeSemaphore; errors are ignored.
void ReleaseFreeze(state::Run& run);

}  // namespace driver
