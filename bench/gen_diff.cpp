// Generates a NodeList of about the size asked for, the NodeDiff to the list of the week
// after (with a share of the lines changed) and that next list, for the apply benchmark.
//   gen_diff BYTES DIRECTORY [PERCENT]
// writes DIRECTORY/NODELIST.045, DIRECTORY/NODEDIFF.052 and DIRECTORY/EXPECTED.052, each
// list with the CRC its header announces.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "apply/crc.h"

namespace {

std::string Header(int day, std::uint16_t crc) {
  char text[128];
  std::snprintf(text, sizeof text,
                ";A Benchnet Nodelist for Friday, February %d, 2025 -- Day number %03d : %05u",
                day - 31, day, static_cast<unsigned>(crc));
  return text;
}

// A node line as FidoNet lists carry them: keyword, number, name, place, sysop, phone, speed
// and flags.
std::string NodeLine(std::mt19937& random, int net, int node) {
  static const char* const kKeywords[] = {"", "", "", "", "Hub", "Pvt", "Hold", "Down"};
  static const char* const kPlaces[] = {"Springfield", "Rivertown", "Oak_Hill",
                                        "Lakeside",    "North_Bay", "Millbrook"};
  static const char* const kFlags[] = {"CM,XA,IBN,INA:bbs.example.org",
                                       "XW,V34,V42b,IBN:binkp.example.net,ITN",
                                       "MO,IBN:fido.example.com", "CM,IFC,IBN,ITN,U,ENC"};
  char text[256];
  std::snprintf(text, sizeof text, "%s,%d,The_%c%c%c_BBS_%d,%s,Sysop_%d_%d,-Unpublished-,300,%s",
                kKeywords[random() % 8], node, 'A' + static_cast<int>(random() % 26),
                'a' + static_cast<int>(random() % 26), 'a' + static_cast<int>(random() % 26), node,
                kPlaces[random() % 6], net, node, kFlags[random() % 4]);
  return text;
}

bool WriteList(const std::string& name, const std::string& header,
               const std::vector<std::string>& lines) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (!out)
    return false;
  std::fputs((header + "\r\n").c_str(), out);
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputs("\r\n", out);
  }
  return std::fclose(out) == 0;
}

std::uint16_t Crc(const std::vector<std::string>& lines) {
  std::uint16_t crc = 0;
  for (const std::string& line : lines)
    crc = apply::CrcAddLine(crc, line);
  return crc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_diff BYTES DIRECTORY [PERCENT]\n");
    return 2;
  }
  const long long bytes = std::atoll(argv[1]);
  const std::string dir = std::string(argv[2]) + "/";
  const double percent = argc > 3 ? std::atof(argv[3]) : 2.0;
  std::mt19937 random(45);

  // The old list: zone, region and net lines with their nodes, up to the size asked for.
  std::vector<std::string> old;
  long long size = 0;
  int net = 100;
  int node = 0;
  while (size < bytes) {
    std::string line;
    if (node == 0) {
      line = "Host," + std::to_string(net) + ",Net_" + std::to_string(net) +
             "_Coordination,Springfield,Net_Coordinator,-Unpublished-,300,CM,IBN";
    } else {
      line = NodeLine(random, net, node);
    }
    if (++node > 400) {
      node = 0;
      ++net;
    }
    size += static_cast<long long>(line.size()) + 2;
    old.push_back(std::move(line));
  }

  // The new list and the commands that make it: each old line is kept, changed (deleted and
  // added anew) or deleted, and a few lines are added, at the share asked for.
  std::vector<std::string> fresh;
  std::vector<std::string> diff;
  diff.push_back("D1");
  diff.push_back("A1");
  long long copyRun = 0;
  std::vector<std::string> added;
  auto flush = [&] {
    if (copyRun > 0)
      diff.push_back("C" + std::to_string(copyRun));
    copyRun = 0;
  };
  std::uniform_real_distribution<double> share(0.0, 100.0);
  for (std::size_t i = 0; i < old.size(); ++i) {
    const double roll = share(random);
    if (roll >= percent) {
      ++copyRun;
      fresh.push_back(old[i]);
      continue;
    }
    flush();
    diff.push_back("D1");
    if (roll < percent * 0.8) {  // changed
      std::string line = NodeLine(random, 999, static_cast<int>(i % 30000) + 1);
      diff.push_back("A1");
      diff.push_back(line);
      fresh.push_back(std::move(line));
    }
  }
  flush();

  const std::string oldHeader = Header(45, Crc(old));
  const std::string newHeader = Header(52, Crc(fresh));
  diff.insert(diff.begin() + 2, newHeader);
  if (!WriteList(dir + "NODELIST.045", oldHeader, old) ||
      !WriteList(dir + "NODEDIFF.052", oldHeader, diff) ||
      !WriteList(dir + "EXPECTED.052", newHeader, fresh)) {
    std::perror("gen_diff");
    return 1;
  }
  std::printf("%zu lines, %zu NodeDiff lines\n", old.size() + 1, diff.size() + 1);
  return 0;
}
