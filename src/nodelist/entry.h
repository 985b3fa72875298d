// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One line of a NodeList read as an entry: the keyword (Zone, Region, Host, Hub, Pvt, Hold,
// Down or none), the number and the comma-separated fields after it, or the Boss line of a point
// list, a comment, or a line that is no entry. Addresses of the list in zone:net/node.point.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nodelist {

struct Address {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;  // 0: the node itself

  friend auto operator<=>(const Address&, const Address&) = default;
};

// "zone:net/node", and ".point" when the point is not 0.
std::string FormatAddress(const Address& address);
// "zone:net/node" or "zone:net/node.point", each number decimal digits of at most 65535 and
// nothing else: the form a list's Boss line and a lookup name a system by.
std::optional<Address> ParseAddress(std::string_view text);

// Decimal digits only, at most 65535: the number of an entry and each number of an address.
std::optional<std::uint16_t> ParseNumber(std::string_view digits);

enum class Keyword : std::uint8_t {
  kNone,
  kZone,
  kRegion,
  kHost,
  kHub,
  kPvt,
  kHold,
  kDown,
  kPoint
};

// As the list spells it: "Zone", "Region", ..., "Point"; empty for kNone.
std::string_view KeywordName(Keyword keyword);

// The fields of an entry line as they stand in it; `flags` is everything after the speed.
struct EntryFields {
  std::string_view keyword;
  std::string_view number;
  std::string_view name;
  std::string_view location;
  std::string_view sysop;
  std::string_view phone;
  std::string_view speed;
  std::string_view flags;
};

enum class LineKind {
  kComment,  // begins with ';'
  kBlank,    // empty, or blanks only
  kEntry,
  kBoss,  // "Boss,zone:net/node": the points below belong to that node
  kBad,   // none of these
};

struct ParsedLine {
  LineKind kind = LineKind::kBad;
  // kEntry: its keyword. kBad: the keyword the line begins with when it names one (so a broken
  // Host line still ends the net before it), else kNone.
  Keyword keyword = Keyword::kNone;
  bool boss = false;         // kBad: the line begins with the Boss keyword
  std::uint16_t number = 0;  // kEntry
  Address bossAddress;       // kBoss
  EntryFields fields;        // kEntry
};

// The keyword a line begins with: the text before its first comma (all of it without one), in
// any case, read as one of the entry keywords or as the Boss keyword; nullopt for other text.
struct LeadingKeyword {
  Keyword keyword = Keyword::kNone;
  bool boss = false;
};
std::optional<LeadingKeyword> LeadingKeywordOf(std::string_view line);

// Reads one line (CP437, without its line end). An entry has at least the seven fields from the
// keyword to the speed, a keyword of the list in any case, and a number of decimal digits up
// to 65535.
ParsedLine ParseLine(std::string_view line);

// The flags of an entry, each as its name and the value after the first ':' (empty when it has
// none), in the order of the line; an empty flag (",,") is passed over. "CM,IBN:24555,INA:host"
// gives (CM, ), (IBN, 24555), (INA, host).
std::vector<std::pair<std::string_view, std::string_view>> SplitFlags(std::string_view flags);

}  // namespace nodelist
