// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TIC tickets: erasing those that announce the NodeDiff just applied.
#include <string_view>

namespace state {
struct Run;
}

namespace disposal {

void DeleteTickets(state::Run& run);
// The same for the files of `filePattern` (NAME.?52: a day's file in its plain and its packed
// forms), which a ticket's first FILE line must name.
void DeleteTicketsFor(state::Run& run, std::string_view filePattern);

}  // namespace disposal
