// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist_gen.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>

namespace testgen {
namespace {

// Builds repeatable random NodeLists and the diffs that lead from one week to the next. Generate
// reserves the header line, lets Body fill in the rest under a growth rule, and makes the header
// last because its CRC covers the lines below it. NextWeek walks an old list once and writes the
// new list and the edit commands side by side, so the two must be changed together. Each list or
// step draws from one generator seeded by the caller, so adding, dropping or moving a draw changes
// what a given seed produces.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
constexpr std::array<const char*, 12> kCities = {
    "Wilmington_DE", "Hamburg", "Praha",     "Turku", "Melbourne_VIC", "Osaka",
    "Porto_Alegre",  "Calgary", "Edinburgh", "Lyon",  "Tallinn",       "Brno"};
constexpr std::array<const char*, 12> kSysops = {
    "Ann_Varga",  "Bo_Lindqvist", "Cyril_Hahn", "Dana_Okafor",  "Emil_Roux", "Fay_Moreau",
    "Gus_Nakata", "Hilde_Berg",   "Ivo_Petrov", "Jan_de_Vries", "Kai_Stone", "Lea_Sousa"};
constexpr std::array<const char*, 10> kSystems = {
    "Lighthouse_BBS", "The_Attic",    "Night_Owl",  "Packet_Point", "Blue_Wave_Inn",
    "Iron_Gate",      "Harbour_Line", "Quiet_Room", "Old_Mill",     "Telegraph_Hill"};
constexpr std::array<const char*, 6> kFlags = {
    "CM,XA,IBN,ITN", "XA,V34,V42b",      "CM,MO,INA:bbs.example.net,IBN",
    "XW,V32b,ICM",   "CM,IBN:24555,IFC", "MO,U,ENC"};

std::string Phone(std::mt19937& random) {
  auto next = [&random](unsigned limit) { return static_cast<unsigned>(random() % limit); };
  char text[32];
  // The longest result, such as "98-998-999-9999", is 15 characters, well within the buffer.
  std::snprintf(text, sizeof text, "%u-%u-%03u-%04u", 1 + next(98), 100 + next(899), next(1000),
                next(10000));
  return text;
}

// An empty keyword leaves the line starting with a comma, as in ",5,Old_Mill,...", so the number
// is always the second field. NextWeek depends on that when it swaps a node's details.
std::string NodeLine(std::mt19937& random, const char* keyword, unsigned number) {
  std::string line = keyword;
  line += "," + std::to_string(number) + ",";
  line += kSystems[random() % kSystems.size()];
  line += ",";
  line += kCities[random() % kCities.size()];
  line += ",";
  line += kSysops[random() % kSysops.size()];
  line += "," + (random() % 5 == 0 ? std::string("-Unpublished-") : Phone(random));
  line += random() % 2 ? ",33600," : ",9600,";
  line += kFlags[random() % kFlags.size()];
  return line;
}

std::string ExtendedNode(std::mt19937& random, unsigned number) {
  // Down, Hold and Pvt each come up once in 40 draws on average; the other 37 values give a plain
  // node.
  const unsigned kind = random() % 40;
  const char* keyword = kind == 0 ? "Down" : kind == 1 ? "Hold" : kind == 2 ? "Pvt" : "";
  return NodeLine(random, keyword, number);
}

// `more(nodes, bytes)` says whether the list grows by another node, given the node lines and
// the file bytes (CR LF counted) made so far.
using GrowthRule = std::function<bool(std::size_t nodes, std::size_t bytes)>;

// The lines of one network's body: comments, then zones, regions, hosts, hubs and nodes.
std::vector<std::string> Body(std::mt19937& random, const GrowthRule& more,
                              const std::string& network) {
  std::vector<std::string> body = {
      ";S",
      ";S This list is the " + network + " NodeList, issued weekly by the zone coordinator.",
      ";S Send corrections to your host.",
      ";S",
  };
  // Starts with the opening comments, two bytes added per line for CR LF. The header and the
  // closing line are never counted, so a list grown by size ends up somewhat larger than asked.
  std::size_t bytes = 0;
  for (const std::string& line : body) {
    bytes += line.size() + 2;
  }
  // Lines made inside the loop must go through here, or the byte count that `more` sees falls
  // behind the body.
  auto add = [&body, &bytes](std::string line) {
    bytes += line.size() + 2;
    body.push_back(std::move(line));
  };
  unsigned zone = 1;
  unsigned region = 10;
  unsigned net = 100;
  std::size_t nodes = 0;
  // Both marks start at 0, so the first pass writes a zone and a region before the first host.
  // Later ones are tested only between hosts: if a host ends at 409 nodes, the next region starts
  // there, and the one after it waits for 800.
  std::size_t nextZone = 0;
  std::size_t nextRegion = 0;
  while (more(nodes, bytes)) {
    if (nodes >= nextZone) {
      add(";S");
      add(NodeLine(random, "Zone", zone++));
      nextZone += 4000;
    }
    if (nodes >= nextRegion) {
      add(NodeLine(random, "Region", region++));
      nextRegion += 400;
    }
    add(NodeLine(random, "Host", net++));
    const unsigned hubs = 1 + random() % 3;
    // Hubs and nodes share one numbering that restarts for each host. The random step of 0 to 2
    // after a node leaves gaps but never repeats a number within the host.
    unsigned node = 1;
    for (unsigned hub = 0; hub < hubs && more(nodes, bytes); ++hub) {
      add(NodeLine(random, "Hub", node++));
      const unsigned members = 3 + random() % 20;
      // The rule is asked again before each node, so a list by count stops at exactly that many,
      // even in the middle of a hub.
      for (unsigned m = 0; m < members && more(nodes, bytes); ++m, ++nodes) {
        add(ExtendedNode(random, node++));
        node += random() % 3;
      }
    }
  }
  body.push_back(";E End of the " + network + " NodeList.");
  return body;
}

std::string Digits(unsigned number, int width) {
  std::string text = std::to_string(number);
  // Pads but never cuts: 45 at width 3 becomes "045", while a longer number keeps all its digits.
  while (static_cast<int>(text.size()) < width) {
    text.insert(text.begin(), '0');
  }
  return text;
}

}  // namespace

namespace {

// Takes the bits highest first: the byte goes into the upper half, then each shift that pushes out
// a set bit folds in the polynomial. From 0, the byte 0x01 gives 0x0100, seven shifts make it
// 0x8000, and the eighth leaves 0x1021.
void AddByte(std::uint16_t& crc, unsigned char byte) {
  crc ^= static_cast<std::uint16_t>(byte << 8);
  for (int bit = 0; bit < 8; ++bit) {
    crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                         : static_cast<std::uint16_t>(crc << 1);
  }
}

}  // namespace

std::uint16_t NodeListCrc(const std::vector<std::string>& lines) {
  std::uint16_t crc = 0;
  // Skips the header because it carries this CRC. Callers can therefore pass a list whose first
  // line is still empty.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    for (char c : lines[i]) {
      AddByte(crc, static_cast<unsigned char>(c));
    }
    // The lines are stored without their ends, so the two bytes FileBytes will write are fed in
    // here.
    AddByte(crc, '\r');
    AddByte(crc, '\n');
  }
  return crc;
}

std::uint16_t BytesCrc(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (char c : bytes) {
    AddByte(crc, static_cast<unsigned char>(c));
  }
  return crc;
}

std::string NodeListHeader(const std::string& network, std::uint16_t year, std::uint16_t dayNumber,
                           std::uint16_t crc) {
  using namespace std::chrono;
  // Day 1 is January 1, hence the minus one: day 45 of 1997 is 44 days later, February 14.
  const sys_days date = sys_days(std::chrono::year(year) / January / 1) + days(dayNumber - 1);
  const year_month_day ymd(date);
  const weekday wd(date);
  // c_encoding counts from Sunday as 0, the order of kWeekdays, while months count from 1 and need
  // the minus one.
  std::string header = ";A " + network + " Nodelist for " + kWeekdays[wd.c_encoding()] + ", " +
                       kMonths[static_cast<unsigned>(ymd.month()) - 1] + " " +
                       std::to_string(static_cast<unsigned>(ymd.day())) + ", " +
                       std::to_string(year) + " -- Day number " + Digits(dayNumber, 3) + " : " +
                       Digits(crc, 5);
  return header;
}

namespace {

NodeListText Generate(std::uint32_t seed, const GrowthRule& more, std::uint16_t year,
                      std::uint16_t dayNumber, const std::string& network) {
  std::mt19937 random(seed);
  NodeListText list;
  list.year = year;
  list.dayNumber = dayNumber;
  // Holds the header's place so that the body starts at index 1, where NodeListCrc begins.
  list.lines.push_back("");
  std::vector<std::string> body = Body(random, more, network);
  list.lines.insert(list.lines.end(), std::make_move_iterator(body.begin()),
                    std::make_move_iterator(body.end()));
  list.lines[0] = NodeListHeader(network, year, dayNumber, NodeListCrc(list.lines));
  return list;
}

}  // namespace

NodeListText GenerateNodeList(std::uint32_t seed, std::size_t nodeCount, std::uint16_t year,
                              std::uint16_t dayNumber, const std::string& network) {
  const GrowthRule more = [nodeCount](std::size_t nodes, std::size_t) { return nodes < nodeCount; };
  return Generate(seed, more, year, dayNumber, network);
}

NodeListText GenerateNodeListOfSize(std::uint32_t seed, std::size_t bytes, std::uint16_t year,
                                    std::uint16_t dayNumber, const std::string& network) {
  const GrowthRule more = [bytes](std::size_t, std::size_t made) { return made < bytes; };
  return Generate(seed, more, year, dayNumber, network);
}

void AdvanceWeek(std::uint16_t& year, std::uint16_t& dayNumber) {
  const unsigned daysInYear = year % 4 == 0 ? 366 : 365;
  unsigned next = dayNumber + 7u;
  // Day 363 of 1996 gives 370, which is past 366, so it becomes day 4 of 1997. A sum equal to the
  // year's length stays in the old year.
  if (next > daysInYear) {
    next -= daysInYear;
    ++year;
  }
  dayNumber = static_cast<std::uint16_t>(next);
}

WeeklyStep NextWeek(const NodeListText& old, std::uint32_t seed, double changePercent,
                    const std::string& network) {
  std::mt19937 random(seed);
  WeeklyStep step;
  step.next.year = old.year;
  step.next.dayNumber = old.dayNumber;
  AdvanceWeek(step.next.year, step.next.dayNumber);
  step.next.lines.push_back("");

  // Each old line after the header is copied, deleted, replaced, or has a new line put
  // before it; runs of the same command are merged.
  struct Command {
    char letter;
    std::vector<std::string> added;  // for 'A'
    // For 'C' and 'D' the number of old lines used up; for 'A' the number of lines in `added`.
    unsigned count = 0;
  };
  std::vector<Command> commands;
  // Extends the last command when the letter is the same and starts a new one otherwise. `added`
  // is null for 'C' and 'D', which carry no text.
  auto emit = [&commands](char letter, const std::string* added) {
    if (commands.empty() || commands.back().letter != letter) {
      commands.push_back({letter, {}, 0});
    }
    commands.back().count++;
    if (added) {
      commands.back().added.push_back(*added);
    }
  };
  // Tenths of a percent match the roll of 0 to 999. With 2.5 the threshold is 25, and integer
  // thirds split it: rolls 0 to 7 delete, 8 to 15 replace, 16 to 24 insert.
  const auto threshold = static_cast<unsigned>(std::lround(changePercent * 10));  // tenths
  for (std::size_t i = 1; i < old.lines.size(); ++i) {
    const unsigned roll = random() % 1000;
    // Everything but a comment counts here, so zone, region, host and hub lines can be changed or
    // deleted too.
    const bool isNode = old.lines[i].rfind(";", 0) != 0;
    if (isNode && roll < threshold / 3) {
      emit('D', nullptr);
    } else if (isNode && roll < 2 * threshold / 3) {
      // The same node with new details: its keyword and number stay.
      const std::string& line = old.lines[i];
      // Finds the second comma. For "Hub,5,The_Attic,..." the part "Hub,5" is kept and joined to
      // `fresh` from its own second comma on. With no comma at all, npos + 1 wraps to 0 and the
      // search fails again, so the whole line is replaced.
      const std::size_t keep = line.find(',', line.find(',') + 1);
      const std::string fresh = NodeLine(random, "", 0);
      std::string changed = keep == std::string::npos
                                ? fresh
                                : line.substr(0, keep) + fresh.substr(fresh.find(',', 1));
      // Neighbouring replacements stay as D1 A1 pairs, since the letter changes each time and
      // nothing merges.
      emit('D', nullptr);
      emit('A', &changed);
      step.next.lines.push_back(changed);
    } else if (isNode && roll < threshold) {
      // The new line goes in front of the old one, which is still copied, so 'A' must be emitted
      // before 'C'.
      std::string added = NodeLine(random, "", 1 + random() % 900);
      emit('A', &added);
      step.next.lines.push_back(added);
      emit('C', nullptr);
      step.next.lines.push_back(old.lines[i]);
    } else {
      emit('C', nullptr);
      step.next.lines.push_back(old.lines[i]);
    }
  }
  step.next.lines[0] =
      NodeListHeader(network, step.next.year, step.next.dayNumber, NodeListCrc(step.next.lines));

  // The header's replacement is written out by hand because the loop above starts at index 1.
  step.diff = {old.lines[0], "D1", "A1", step.next.lines[0]};
  for (const Command& command : commands) {
    step.diff.push_back(std::string(1, command.letter) + std::to_string(command.count));
    step.diff.insert(step.diff.end(), command.added.begin(), command.added.end());
  }
  return step;
}

std::string FileBytes(const std::vector<std::string>& lines, bool ctrlZ) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  if (ctrlZ) {
    // Comes after the last CR LF, has no line end of its own, and is not part of the CRC in the
    // header.
    bytes += '\x1A';
  }
  return bytes;
}

std::string DayExtension(unsigned dayNumber) {
  return Digits(dayNumber, 3);
}

}  // namespace testgen
