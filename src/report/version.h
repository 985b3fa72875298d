// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's version, as the banner, the log's run header and dorvane-cfg show it. The
// build gives it (CMakeLists.txt), so that it is written down in one place.
#include <string_view>

namespace report {

// "1.02ba/2".
std::string_view ProgramVersion();

}  // namespace report
