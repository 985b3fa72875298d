// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the entries of a list stand. A Zone line begins a zone and its own net (zone:zone/0), a
// Region line a region and its net (zone:region/0), a Host line a net (zone:net/0); every other
// entry is a node of the net in hand, and a Hub line begins a hub's group in it. A Boss line of a
// point list makes the entries after it points of that node, as a Point line after a node does.
#include <optional>

#include "nodelist/entry.h"

namespace nodelist {

// What the lines so far have set. A part is empty when no line set it, or a line that should
// have set it was broken: the entries that need it then have no place.
struct ListContext {
  std::optional<std::uint16_t> zone = 0;  // a list of nets without a Zone line: zone 0
  std::optional<std::uint16_t> net;
  std::optional<std::uint16_t> region;
  std::optional<std::uint16_t> hub;
  // After a Boss line, until a Zone, Region, Host or Hub line, the entries are points of `boss`
  // (empty when the Boss line was broken).
  bool points = false;
  std::optional<Address> boss;
  std::optional<Address> lastNode;  // the last node entry: the boss of a Point line
};

// The address of the entry `parsed` and the context after it; nullopt for any other line, and
// for an entry that has no place (a node before any net, point 0). A broken line that begins
// with a keyword that sets context empties that part, and the parts below it.
std::optional<Address> PlaceLine(ListContext& context, const ParsedLine& parsed);

// A net begins whose entries are not wanted, by a Host line that is not read: the context then
// knows no net, which is what it knows after such a line for every use but its own entries.
void PassNet(ListContext& context);

}  // namespace nodelist
