// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Looking systems up in a NodeList: each entry listed at an address, with the entries of its
// zone, region, net and hub. The list is read once for all the addresses asked; only the lines
// of their nets are read as entries, the others passed over unless they begin a zone, region,
// net or point list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/entry.h"

namespace nodelist {

// An entry as a lookup answers it: its line copied out of the list.
struct ListedEntry {
  Address address;
  Keyword keyword = Keyword::kNone;
  std::int64_t line = 0;
  std::string text;
};

struct Found {
  ListedEntry entry;
  std::optional<ListedEntry> zone;    // the Zone entry of its zone
  std::optional<ListedEntry> region;  // the Region entry its net lies in
  std::optional<ListedEntry> host;    // the Zone, Region or Host entry that began its net
  std::optional<ListedEntry> hub;     // the Hub entry of its group
  std::optional<Address> boss;        // the Boss line of a point list it stands under
};

// For each of `addresses`, in their order, every entry listed at it (none when it is not
// listed), from the list's text. With `pointsOfNode`, for each address also whether the list
// holds points of its node: a Boss line naming the node, or an entry at one of its points.
std::vector<std::vector<Found>> LookUpInText(std::string_view text,
                                             const std::vector<Address>& addresses,
                                             std::vector<bool>* pointsOfNode = nullptr);
// The same from the list file `name`, read stretch by stretch. Answers a DOS I/O result code.
[[nodiscard]] int LookUpInFile(std::string_view name, const std::vector<Address>& addresses,
                               std::vector<std::vector<Found>>& found,
                               std::vector<bool>* pointsOfNode = nullptr);

}  // namespace nodelist
