#pragma once
// Mailer freezing: a request file in FlagPath and a wait for the mailers' answer files.
#include <string>

namespace driver {

struct Run;

enum class FreezeResult { kDone = 0, kCannotCreate = 1, kStopped = 2 };

FreezeResult FreezeMailers(Run& run, const std::string& requestFile,
                           const std::string& answerPattern, int answersNeeded);
// Deletes FlagPath + FreezeSemaphore; errors are ignored.
void ReleaseFreeze(Run& run);

}  // namespace driver
