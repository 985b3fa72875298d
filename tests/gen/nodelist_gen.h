// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A generator of realistic NodeLists (zones, regions, hosts, hubs and nodes with the usual
// fields and flags, a header with the day number and the correct CRC) and of the NodeDiff
// that turns one week's list into the next, for the end-to-end tests and the benchmarks. The
// CRC is computed here from the format's definition, independently of the program under test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testgen {

// One NodeList as its lines without line ends; lines[0] is the header.
struct NodeListText {
  std::vector<std::string> lines;
  std::uint16_t year = 0;
  std::uint16_t dayNumber = 0;
};

// The FidoNet NodeList CRC-16 (polynomial 0x1021, initial 0) over every line after the first,
// each followed by CR LF.
std::uint16_t NodeListCrc(const std::vector<std::string>& lines);
// The same CRC over `bytes` as they are.
std::uint16_t BytesCrc(const std::string& bytes);

// The header line of a list of `network` for day `dayNumber` of `year`, with the CRC in five
// digits: ";A FidoNet Nodelist for Friday, February 14, 1997 -- Day number 045 : 12345".
std::string NodeListHeader(const std::string& network, std::uint16_t year, std::uint16_t dayNumber,
                           std::uint16_t crc);

// About `nodeCount` node lines under zones, regions, hosts and hubs, with comment lines;
// the same seed gives the same list.
NodeListText GenerateNodeList(std::uint32_t seed, std::size_t nodeCount, std::uint16_t year,
                              std::uint16_t dayNumber, const std::string& network = "FidoNet");
// The same kind of list, grown until its file (lines with CR LF) holds at least `bytes` bytes.
NodeListText GenerateNodeListOfSize(std::uint32_t seed, std::size_t bytes, std::uint16_t year,
                                    std::uint16_t dayNumber,
                                    const std::string& network = "FidoNet");

struct WeeklyStep {
  NodeListText next;              // the list seven days later
  std::vector<std::string> diff;  // the NodeDiff lines, its header first
};

// The next week's list, with about `changePercent` percent (to a tenth) of the node lines
// changed, deleted or added, and the NodeDiff that produces it from `old` (header replaced by
// D1 A1).
WeeklyStep NextWeek(const NodeListText& old, std::uint32_t seed, double changePercent,
                    const std::string& network = "FidoNet");

// The day number seven days later by the NodeList rule (a year that is a multiple of four has
// 366 days); the year advances when the day wraps.
void AdvanceWeek(std::uint16_t& year, std::uint16_t& dayNumber);

// The file bytes: every line with CR LF, and a Ctrl-Z at the end when asked.
std::string FileBytes(const std::vector<std::string>& lines, bool ctrlZ = false);

// The file's extension for a day number: three digits with leading zeros.
std::string DayExtension(unsigned dayNumber);

}  // namespace testgen
