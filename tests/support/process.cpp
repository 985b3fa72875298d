// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace support {

int EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) {
    _exit(0);
  }
  // Until it is waited for, the ended child stays a zombie and its id still exists.
  waitpid(child, nullptr, 0);
  return static_cast<int>(child);
}

}  // namespace support
