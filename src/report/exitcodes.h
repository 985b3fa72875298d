// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's exit codes: the one list of them, which the manual page documents entry by
// entry. A stop after a failed file operation exits with that operation's DOS result code
// (platform/iocodes.h) instead, so some numbers mean one of these or a DOS code, and the message
// tells which.
#include <array>
#include <string_view>

namespace report {

#define DORVANE_EXIT_CODES(ROW)                                                           \
  ROW(0, kExitOk, "the run ended normally; --status: nothing needs attention")            \
  ROW(1, kExitFailure, "a fatal error or a break; --status: something needs attention")   \
  ROW(2, kExitConfigNotFound, "no configuration file in any of the places looked at")     \
  ROW(64, kExitUsage, "an unknown option or a missing value (BSD sysexits' usage error)") \
  ROW(100, kExitConfigCorrupt, "the configuration is no record or refuses a value")       \
  ROW(255, kExitOtherCopy, "another copy holds the busy flag")

#define DORVANE_EXIT_CODE_NAME(code, name, meaning) inline constexpr int name = code;
DORVANE_EXIT_CODES(DORVANE_EXIT_CODE_NAME)
#undef DORVANE_EXIT_CODE_NAME

struct ExitCode {
  int code;
  std::string_view name;
  std::string_view meaning;
};

#define DORVANE_EXIT_CODE_ROW(code, name, meaning) ExitCode{code, #name, meaning},
inline constexpr std::array kExitCodes{DORVANE_EXIT_CODES(DORVANE_EXIT_CODE_ROW)};
#undef DORVANE_EXIT_CODE_ROW
#undef DORVANE_EXIT_CODES

}  // namespace report
