// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DOS wildcard matching of file names: the patterns of the configuration and of the program's
// searches (NODELIST.???, NODEDIFF.?52, *.tic) keep their DOS meaning on Linux.
#include <string_view>

namespace platform {

// Case-insensitive (ASCII) DOS match. When the pattern holds a '.', pattern and name are each
// split at their last '.' (a name without '.' has an empty extension) and the parts are
// matched separately; '*' matches the rest of its part, '?' one character, and a run of '?'
// at the end of a part also matches fewer characters. A pattern without '.' is matched
// against the whole name.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace platform
