// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/downlinks.h"

#include <exception>

#include "forward/forward.h"
#include "nodelist/lookup.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/run.h"

namespace forward {
namespace {

// The first entry listed at an address says how it is listed.
Listing ListingOf(const std::vector<nodelist::Found>& found) {
  if (found.empty()) {
    return Listing::kNotListed;
  }
  // Every keyword but Down and Hold counts as listed, so only those two and an address without an
  // entry lead to a warning.
  switch (found.front().entry.keyword) {
    case nodelist::Keyword::kDown:
      return Listing::kDown;
    case nodelist::Keyword::kHold:
      return Listing::kHold;
    default:
      return Listing::kListed;
  }
}

}  // namespace

int DestinationsIn(const config::ConfigRecord& cfg, unsigned section, std::string_view listFile,
                   std::vector<DestinationStatus>& destinations) {
  // Cleared before the first return, so that a caller's earlier results never pass for those of
  // this section.
  destinations.clear();
  const std::optional<FidoAddress> owner = OwnerOf(cfg);
  if (RefusalOf(cfg) != ForwardRefusal::kNone || !owner) {
    return platform::kIoOk;
  }
  // Each destination and, for a point, its node: all looked up in one reading of the list.
  std::vector<nodelist::Address> asked;
  for (std::size_t entry = 0; entry < cfg.ForwardAddress.size(); ++entry) {
    if (!ServesSection(cfg, entry, section)) {
      continue;
    }
    const std::optional<FidoAddress> address = DestinationOf(cfg.ForwardAddress[entry], *owner);
    if (!address) {
      continue;  // the forward warns of it
    }
    DestinationStatus& destination = destinations.emplace_back();
    // Counts the configured entries, not those kept here: when entry 2 is skipped, the numbers run
    // 1, 3.
    destination.entry = static_cast<int>(entry + 1);
    destination.configured = cfg.ForwardAddress[entry];
    destination.address = *address;
    FidoAddress node = *address;
    node.point = 0;
    // Two addresses go in for each destination, even for a node, where both are the same. This
    // keeps the answers for destination i at 2 * i and 2 * i + 1, which the loop below relies on.
    asked.push_back(*address);
    asked.push_back(node);
  }
  if (destinations.empty()) {
    return platform::kIoOk;
  }
  std::vector<std::vector<nodelist::Found>> found;
  std::vector<bool> pointsOfNode;
  if (const int code = nodelist::LookUpInFile(listFile, asked, found, &pointsOfNode);
      code != platform::kIoOk) {
    // The destinations still carry the default kListed here, which would read as a result of the
    // lookup.
    destinations.clear();
    return code;
  }
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    DestinationStatus& destination = destinations[i];
    destination.listing = ListingOf(found[2 * i]);
    // The boss stands in only when the list holds none of its points. With points listed under
    // 2:280/12, the missing 2:280/12.4 stays not listed; with none under 2:280/10, the point
    // 2:280/10.1 takes the node's Down.
    if (destination.address.point != 0 && destination.listing == Listing::kNotListed &&
        !pointsOfNode[2 * i]) {
      FidoAddress boss = destination.address;
      boss.point = 0;
      destination.boss = boss;
      destination.listing = ListingOf(found[2 * i + 1]);
    }
  }
  return platform::kIoOk;
}

std::string_view ListingName(Listing listing) {
  switch (listing) {
    case Listing::kListed:
      return "listed";
    case Listing::kDown:
      return "Down";
    case Listing::kHold:
      return "Hold";
    case Listing::kNotListed:
      return "not listed";
  }
  // Reached only by a value outside the enumeration, since the switch names each enumerator.
  return "";
}

std::string DestinationText(const DestinationStatus& destination, std::string_view listName) {
  std::string text = FormatAddress(destination.address) + " is " +
                     std::string(ListingName(destination.listing)) + " in " + std::string(listName);
  if (destination.boss) {
    text += ", by its boss " + FormatAddress(*destination.boss);
  }
  return text;
}

void WarnOfDestinations(state::Run& run) {
  const std::string listName = run.sectionListName + "." + run.nextExtension;
  std::vector<DestinationStatus> destinations;
  std::string problem;
  // A result code and an exception both end up as text in `problem`, so either way the failure
  // costs one log line and the forward goes on.
  try {
    if (const int code = DestinationsIn(run.config, run.currentSection,
                                        run.config.NodeListPath + listName, destinations);
        code != platform::kIoOk) {
      problem = report::IoMessage(code);
    }
  } catch (const std::exception& failure) {
    problem = failure.what();  // no reason to stop the forward
  }
  if (!problem.empty()) {
    report::LogLine(run.log, report::kMarkWarning,
                    "Forward destinations not looked up in " + listName + " (" + problem + ")");
    // An exception may leave destinations that were never looked up, so they must not reach the
    // loop.
    return;
  }
  for (const DestinationStatus& destination : destinations) {
    // A point judged by its boss passes silently too when the boss is listed.
    if (destination.listing != Listing::kListed) {
      report::Warning(run.log, "Forward destination " + DestinationText(destination, listName));
    }
  }
}

}  // namespace forward
