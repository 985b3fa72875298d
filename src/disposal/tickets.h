// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TIC tickets: erasing those that announce the NodeDiff just applied.
#include <string_view>

namespace state {
struct Run;
}

namespace disposal {

void DeleteTickets(state::Run& run);
// The same for the file `plainName` (NODEDIFF.052, NODELIST.052: a day's file), which a
// ticket's first FILE line must name in its plain or a packed form (state::IsFormOf).
void DeleteTicketsFor(state::Run& run, std::string_view plainName);

}  // namespace disposal
