/*
 * Ends the run by throwing, so destructors run on the way.
 */
#include "report/stop.h"

namespace report {

void StopRun(int exitCode) {
  throw Stop{exitCode};
}

}  // namespace report
