#pragma once
// A small generator of realistic NodeLists for the benchmarks: zones, regions, hosts, hubs and
// nodes with the usual fields and flags, a few comment lines, and a header that announces the
// day number and the correct CRC. Header-only, so that every benchmark can include it.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace bench {

// The FidoNet NodeList CRC (CRC-16/XMODEM), one bit at a time as the polynomial defines it,
// so that the generator does not rest on the code it measures.
inline std::uint16_t NodeListCrcOf(const std::string& bytes, std::uint16_t crc = 0) {
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned char>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// `lines` lines (the header counted) of CP437 text, each ended by CR LF, no Ctrl-Z. The same
// seed gives the same list. The list is for day 184 of 2026, so its file is NODELIST.184.
inline std::string GenerateNodeList(std::size_t lines, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  static const char* const kPlaces[] = {"Moscow",     "Berlin_DE", "Portland_OR", "Sydney_NSW",
                                        "Sao_Paulo",  "Helsinki",  "Osaka",       "Cape_Town",
                                        "Toronto_ON", "K\x94ln",   "Z\x81rich",   "Ume\x86"};
  static const char* const kNames[] = {
      "Ivan_Petrov",   "Anna_Schmidt", "Bob_Miller",   "Li_Wei",    "Joao_Silva",
      "Mika_Virtanen", "Kenji_Sato",   "Thabo_Ndlovu", "Sam_Brown", "J\x81rgen_M\x81ller"};
  static const char* const kSystems[] = {"Dragon_BBS",     "The_Outpost",  "Black_Cat", "Nightowl",
                                         "Blue_Wave",      "Point_Zero",   "Cyberia",   "The_Keep",
                                         "Old_School_BBS", "Telnet_Tavern"};
  static const char* const kFlags[] = {"CM",  "XA",  "XW",  "V34",  "V42b",  "MO",
                                       "IBN", "ITN", "IFC", "INA:", "U,ENC", "LO"};
  const auto phone = [&] {
    if (pick(3) != 0) {
      return std::string("-Unpublished-");
    }
    return std::to_string(1 + pick(99)) + "-" + std::to_string(100 + pick(900)) + "-" +
           std::to_string(100 + pick(900)) + "-" + std::to_string(1000 + pick(9000));
  };
  const auto entry = [&](const std::string& keyword, std::size_t number) {
    std::string line = keyword + "," + std::to_string(number) + "," + kSystems[pick(10)] + "," +
                       kPlaces[pick(12)] + "," + kNames[pick(10)] + "," + phone() + "," +
                       (pick(2) ? "33600" : "300");
    const std::size_t flagCount = 2 + pick(6);
    for (std::size_t f = 0; f < flagCount; ++f) {
      line += ",";
      line += kFlags[pick(12)];
      if (line.back() == ':') {
        line += "bbs" + std::to_string(number) + ".example.org";
      }
    }
    return line;
  };

  std::string body;
  body.reserve(lines * 80);
  const auto add = [&](const std::string& line) { body += line + "\r\n"; };
  add(";A");
  add(";A Generated NodeList for benchmarks; node numbers and names are made up.");
  add(";S");
  std::size_t made = 4;  // the header and the comment lines above
  std::size_t zone = 1, region = 10, host = 100, node = 1;
  while (made < lines) {
    std::string line;
    const std::size_t roll = pick(1000);
    if (roll == 0) {
      line = entry("Zone", ++zone);
    } else if (roll < 8) {
      line = entry("Region", ++region);
    } else if (roll < 40) {
      line = entry("Host", ++host);
      node = 1;
    } else if (roll < 80) {
      line = entry("Hub", node++ * 100);
    } else if (roll < 90) {
      line = ";S Comment of net " + std::to_string(host);
    } else {
      const char* const keywords[] = {"", "", "", "", "", "", "Pvt", "Hold", "Down"};
      line = entry(keywords[pick(9)], node++);
    }
    add(line);
    ++made;
  }
  const std::string header = ";A FidoNet Nodelist for Friday, July 3, 2026 -- Day number 184 : " +
                             std::to_string(NodeListCrcOf(body));
  return header + "\r\n" + body;
}

}  // namespace bench
