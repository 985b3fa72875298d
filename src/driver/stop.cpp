/*
 * Ends a run by throwing Stop, which carries the exit code.
 */
#include "driver/stop.h"

namespace driver {

void StopRun(int exitCode) {
  throw Stop{exitCode};
}

}  // namespace driver
