// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The forward destinations of a section as a NodeList lists them: listed, Down, Hold or not
// listed at all. One rule for the run (which warns after each NodeDiff, with LogChanges), the
// status report and the configuration check.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"
#include "forward/address.h"

namespace state {
struct Run;
}

namespace forward {

enum class Listing { kListed, kDown, kHold, kNotListed };

struct DestinationStatus {
  int entry = 0;           // the forward entry, from 1
  std::string configured;  // its address as configured
  FidoAddress address;     // as the forward reads it
  Listing listing = Listing::kListed;
  // A point that the list holds no point of its boss for is judged by its boss's entry.
  std::optional<FidoAddress> boss;
};

// The destinations a forward of section `section` (from 1) writes to, each as the list file
// `listFile` lists it: the entries whose section mask holds the section and whose address
// reads; none when forwarding is off or refused. A point is looked up as a point; when the list
// holds no point of its node (no Boss line naming it, no entry at one of its points: most
// NodeLists hold none), its node's entry stands for it. Answers a DOS I/O result code.
[[nodiscard]] int DestinationsIn(const config::ConfigRecord& cfg, unsigned section,
                                 std::string_view listFile,
                                 std::vector<DestinationStatus>& destinations);

// "listed", "Down", "Hold", "not listed".
std::string_view ListingName(Listing listing);
// "2:280/10 is Down in NODELIST.233", and ", by its boss 2:280/10" when the boss stood for it.
std::string DestinationText(const DestinationStatus& destination, std::string_view listName);

// With LogChanges: after a NodeDiff applied, a warning for each destination of the section's
// forward that the new list no longer lists, or lists Down or Hold ("Forward destination
// 2:280/10 is Down in NODELIST.233"); the forward itself goes on as configured. A list that
// cannot be read for it is said in the log.
void WarnOfDestinations(state::Run& run);

}  // namespace forward
