// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files as the tests see them: read whole, written whole, listed.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The bytes of the file at `path` ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
// Writes `bytes` as the whole file at `path`, making its directories; throws when it cannot.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// The names of the entries of `directory`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& directory);

}  // namespace support
