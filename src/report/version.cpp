// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/version.h"

#ifndef DORVANE_VERSION
#error "DORVANE_VERSION is set by the build from the project's version"
#endif

namespace report {

// Answers the macro the build must define; without it the compilation stops above.
std::string_view ProgramVersion() {
  return DORVANE_VERSION;
}

}  // namespace report
