// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The log as the tests compare it: its lines with the times masked.
#include <filesystem>
#include <string>
#include <vector>

namespace support {

// The lines of the log file at `path` (CR LF removed), each with its hh:mm:ss masked as
// "hh:mm:ss" and the run header's date masked as "DATE", so that runs at any time compare
// equal: "+ hh:mm:ss  CRC Ok.", "----------  DATE, Dorvane 1.02ba/2".
std::vector<std::string> MaskedLog(const std::filesystem::path& path);

}  // namespace support
