// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/wildcard.h"

namespace platform {

namespace {

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    c = FoldCase(c);
  }
  return folded;
}

// Case-folded order, the raw bytes breaking ties, so names that differ only in case still
// come in a fixed order.
bool SearchOrder(const FoundFile& a, const FoundFile& b) {
  const std::string foldedA = FoldedName(a.name);
  const std::string foldedB = FoldedName(b.name);
  if (foldedA != foldedB) {
    return foldedA < foldedB;
  }
  return a.name < b.name;
}

// The entries of the pattern's directory that match it and whose status `wanted` takes.
template <typename Wanted>
std::vector<FoundFile> Find(std::string_view pattern, Wanted wanted) {
  const std::string normal = NormalizeSeparators(pattern);
  const std::string directory = DiskPath(DirectoryPart(normal));
  const std::string wildcard = NamePart(normal);
  std::vector<FoundFile> found;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    return found;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view diskName = entry->d_name;
    // A name with no CP437 form cannot be named by the program: the search passes over it.
    const std::optional<std::string> name = ProgramName(diskName);
    if (diskName == "." || diskName == ".." || !name || !MatchesDosPattern(wildcard, *name)) {
      continue;
    }
    struct stat info;
    const std::string path = directory + std::string(diskName);
    if (!wanted(path, info)) {
      continue;
    }
    found.push_back({*name, DosTimeFromUnixTime(info.st_mtim.tv_sec),
                     static_cast<std::uint64_t>(info.st_size)});
  }
  closedir(dir);
  std::sort(found.begin(), found.end(), SearchOrder);
  return found;
}

}  // namespace

std::vector<FoundFile> FindFiles(std::string_view pattern) {
  // Attribute mask 32 takes ordinary files only; a symbolic link counts as what it points to.
  return Find(pattern, [](const std::string& path, struct stat& info) {
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  });
}

std::vector<FoundFile> FindDirectories(std::string_view pattern) {
  return Find(pattern, [](const std::string& path, struct stat& info) {
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  });
}

}  // namespace platform
