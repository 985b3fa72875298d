// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/installed.h"

#include <array>

#if !defined(DORVANE_INSTALLED) || !defined(DORVANE_LOG_DIRECTORY)
#error "DORVANE_INSTALLED and DORVANE_LOG_DIRECTORY are set by the build (src/platform)"
#endif

namespace platform {

// Answers with the defaults fixed at build time, and tells whether a directory is one of six fixed
// program directories. The comparison is by text alone: no link or relative path is resolved.
InstalledDefaults BuildDefaults() {
  return {DORVANE_LOG_DIRECTORY, DORVANE_INSTALLED != 0};
}

bool IsSystemProgramDirectory(std::string_view directory) {
  constexpr std::array<std::string_view, 6> kSystemDirectories = {
      "/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"};
  // The last character stays, so "/" is not cut to nothing; "/sbin//" loses both separators and
  // matches.
  while (directory.size() > 1 && directory.back() == '/') {
    directory.remove_suffix(1);
  }
  for (const std::string_view system : kSystemDirectories) {
    if (directory == system) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
