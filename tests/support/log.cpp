// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/log.h"

#include <regex>

#include "support/files.h"

namespace support {

// Makes logs from different runs comparable: splits the text at CR LF and masks the time or the
// run date at the start of each line.
std::vector<std::string> MaskedLog(const std::filesystem::path& path) {
  static const std::regex time(R"(^(.) \d\d:\d\d:\d\d  )");
  static const std::regex header(R"(^----------  \w{3} \d+ \w{3} \d+, )");
  std::vector<std::string> lines;
  const std::string text = ReadFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // A last line without CR LF is kept, and `start` then passes the end and stops the loop.
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    line = std::regex_replace(line, time, "$1 hh:mm:ss  ");
    line = std::regex_replace(line, header, "----------  DATE, ");
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

}  // namespace support
