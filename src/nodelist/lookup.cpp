// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/lookup.h"

#include <algorithm>

#include "nodelist/listfile.h"
#include "nodelist/reader.h"
#include "platform/iocodes.h"

namespace nodelist {
namespace {

struct Lookup {
  const std::vector<Address>* addresses = nullptr;
  std::vector<std::vector<Found>> found;
  std::vector<bool> pointsOfNode;
  EntryReader reader;
  // The entries that began the context in hand, copied as they pass.
  std::optional<ListedEntry> zone;
  std::optional<ListedEntry> region;
  std::optional<ListedEntry> host;
  std::optional<ListedEntry> hub;
  bool inAskedNet = false;  // every line is read as an entry while this is set
  // Outside the asked nets, the Host lines worth stopping at: those of the asked nets of the
  // zone in hand (`filterZone`), the others passed over by the search itself.
  HostFilter hosts{true, {}};
  std::optional<std::uint16_t> filterZone;
  bool filterSet = false;
};

ListedEntry Listed(const Entry& entry) {
  return ListedEntry{entry.address, entry.keyword, entry.line, std::string(entry.text)};
}

// True when the lines in hand may be entries of an asked address: nodes of its net, or points
// of its node in a point list.
bool InAskedNet(const Lookup& lookup) {
  const ListContext& context = lookup.reader.context;
  return std::any_of(lookup.addresses->begin(), lookup.addresses->end(), [&](const Address& a) {
    if (context.points) {
      return context.boss && a.point != 0 && context.boss->zone == a.zone &&
             context.boss->net == a.net && context.boss->node == a.node;
    }
    return context.zone == a.zone && context.net == a.net;
  });
}

// Outside the asked nets only the lines that may begin one are read: Zone, Region, Host and
// Boss lines (and in a point list every line, as its Hub and Hold lines may end it). Any other
// line there changes nothing an asked entry depends on.
bool PassesOver(const std::optional<LeadingKeyword>& leading) {
  if (!leading) {
    return true;
  }
  switch (leading->keyword) {
    case Keyword::kZone:
    case Keyword::kRegion:
    case Keyword::kHost:
      return false;
    default:
      return !leading->boss;
  }
}

// A Host line of a net that no asked address is in; its entry is not read (most lines a lookup
// meets are such).
bool IsOtherNet(const Lookup& lookup, const LeadingKeyword& leading, std::string_view line) {
  if (leading.keyword != Keyword::kHost) {
    return false;
  }
  const std::string_view afterKeyword = line.substr(std::min(line.size(), line.find(',') + 1));
  const std::optional<std::uint16_t> net =
      ParseNumber(afterKeyword.substr(0, afterKeyword.find(',')));
  const std::optional<std::uint16_t>& zone = lookup.reader.context.zone;
  return !net || !zone ||
         std::none_of(lookup.addresses->begin(), lookup.addresses->end(),
                      [&](const Address& a) { return a.zone == *zone && a.net == *net; });
}

// The copies follow the context: an entry that begins a part is kept (one of an asked net only
// in the nets asked), a part the context lost is dropped.
void KeepContext(Lookup& lookup, const Entry& entry, bool isEntry) {
  if (isEntry) {
    switch (entry.keyword) {
      case Keyword::kZone:
        lookup.zone = Listed(entry);
        lookup.region.reset();
        lookup.host = lookup.inAskedNet ? lookup.zone : std::nullopt;
        break;
      case Keyword::kRegion:
        lookup.region = Listed(entry);
        lookup.host = lookup.inAskedNet ? lookup.region : std::nullopt;
        break;
      case Keyword::kHost:
        lookup.host = lookup.inAskedNet ? std::optional<ListedEntry>(Listed(entry)) : std::nullopt;
        break;
      case Keyword::kHub:
        lookup.hub = lookup.inAskedNet ? std::optional<ListedEntry>(Listed(entry)) : std::nullopt;
        break;
      default:
        break;
    }
  }
  const ListContext& context = lookup.reader.context;
  if (!context.zone) {
    lookup.zone.reset();
  }
  if (!context.region) {
    lookup.region.reset();
  }
  if (!context.net) {
    lookup.host.reset();
  }
  if (!context.hub) {
    lookup.hub.reset();
  }
}

bool SameNode(const Address& a, const Address& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node;
}

// A point of an asked address's node, or a Boss line that begins a list of them.
void NotePoints(Lookup& lookup, const Address& node) {
  for (std::size_t i = 0; i < lookup.addresses->size(); ++i) {
    if (SameNode((*lookup.addresses)[i], node)) {
      lookup.pointsOfNode[i] = true;
    }
  }
}

void Take(Lookup& lookup, const Entry& entry) {
  if (entry.address.point != 0) {
    NotePoints(lookup, entry.address);
  }
  for (std::size_t i = 0; i < lookup.addresses->size(); ++i) {
    if ((*lookup.addresses)[i] == entry.address) {
      const ListContext& context = lookup.reader.context;
      Found found{Listed(entry), lookup.zone, lookup.region, lookup.host, lookup.hub, {}};
      if (entry.address.point != 0 && context.points) {
        found.boss = context.boss;
      }
      lookup.found[i].push_back(std::move(found));
    }
  }
}

// The asked nets of the zone in hand, for the search to stop at their Host lines only.
const HostFilter& HostsOfZone(Lookup& lookup) {
  const std::optional<std::uint16_t>& zone = lookup.reader.context.zone;
  if (!lookup.filterSet || lookup.filterZone != zone) {
    lookup.hosts.nets.clear();
    for (const Address& a : *lookup.addresses) {
      if (zone && a.zone == *zone) {
        lookup.hosts.nets.push_back(a.net);
      }
    }
    lookup.filterZone = zone;
    lookup.filterSet = true;
  }
  return lookup.hosts;
}

void LookUpStretch(Lookup& lookup, LineCursor& cursor) {
  Line line;
  Entry entry;
  for (;;) {
    const bool everyLine = lookup.inAskedNet || lookup.reader.context.points;
    if (!(everyLine ? NextLine(cursor, line) : NextMarkedLine(cursor, line, HostsOfZone(lookup)))) {
      break;
    }
    if (!everyLine) {
      const std::optional<LeadingKeyword> leading = LeadingKeywordOf(line.text);
      if (PassesOver(leading)) {
        continue;
      }
      if (IsOtherNet(lookup, *leading, line.text)) {
        PassNet(lookup.reader.context);
        lookup.host.reset();
        lookup.hub.reset();
        continue;
      }
    }
    ParsedLine parsed;
    const bool isEntry = ReadEntry(lookup.reader, line, entry, &parsed);
    if (parsed.kind == LineKind::kBoss) {
      NotePoints(lookup, parsed.bossAddress);
    }
    lookup.inAskedNet = InAskedNet(lookup);
    KeepContext(lookup, entry, isEntry);
    if (isEntry) {
      Take(lookup, entry);
    }
  }
}

Lookup Begin(const std::vector<Address>& addresses) {
  Lookup lookup;
  lookup.addresses = &addresses;
  lookup.found.resize(addresses.size());
  lookup.pointsOfNode.assign(addresses.size(), false);
  lookup.inAskedNet = InAskedNet(lookup);
  return lookup;
}

}  // namespace

std::vector<std::vector<Found>> LookUpInText(std::string_view text,
                                             const std::vector<Address>& addresses,
                                             std::vector<bool>* pointsOfNode) {
  Lookup lookup = Begin(addresses);
  LineCursor cursor = CursorOn(text);
  LookUpStretch(lookup, cursor);
  if (pointsOfNode != nullptr) {
    *pointsOfNode = std::move(lookup.pointsOfNode);
  }
  return std::move(lookup.found);
}

int LookUpInFile(std::string_view name, const std::vector<Address>& addresses,
                 std::vector<std::vector<Found>>& found, std::vector<bool>* pointsOfNode) {
  ListFile list;
  if (const int code = OpenList(list, name); code != platform::kIoOk) {
    return code;
  }
  Lookup lookup = Begin(addresses);
  for (bool more = true;;) {
    if (const int code = NextStretch(list, more); code != platform::kIoOk || !more) {
      found = std::move(lookup.found);
      if (pointsOfNode != nullptr) {
        *pointsOfNode = std::move(lookup.pointsOfNode);
      }
      const int closed = CloseList(list);
      return code != platform::kIoOk ? code : closed;
    }
    LookUpStretch(lookup, list.cursor);
  }
}

}  // namespace nodelist
