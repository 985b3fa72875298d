// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/stop.h"

namespace report {

void StopRun(int exitCode) {
  throw Stop{exitCode};
}

}  // namespace report
