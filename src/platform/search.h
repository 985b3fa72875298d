// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Directory search with attribute mask 32: the regular files of a directory that match a DOS
// wildcard pattern, sorted by case-folded name so that the order of a search is stable; and
// the same search for its subdirectories.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FoundFile {
  std::string name;        // the name as stored on disk, whole (no 8.3 limit), in CP437
  std::uint32_t time = 0;  // packed DOS last-write time
  std::uint64_t size = 0;
};

// `pattern` is a directory part (resolved case-insensitively, "" for the current directory)
// and a wildcard name. A missing directory yields no files, and a name with no CP437 form is
// passed over.
std::vector<FoundFile> FindFiles(std::string_view pattern);
// The same search for the directories themselves that match `pattern`: real directories only,
// a symbolic link to one is passed over.
std::vector<FoundFile> FindDirectories(std::string_view pattern);

}  // namespace platform
