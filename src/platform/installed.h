// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The defaults of an installed build, set when it is configured (DORVANE_INSTALLED_DEFAULTS, as
// the Debian package's build does) the way programs take --localstatedir: where the log goes
// when none is configured, and whether the program's own directory is searched for its
// configuration. A build that runs from its source tree keeps the program's directory for both.
#include <string_view>

namespace platform {

struct InstalledDefaults {
  // The directory of the log when LogFile is empty, ending in '/' (/var/log/ftn/); empty: the
  // program's own directory.
  std::string_view logDirectory;
  // A system directory of programs is not searched for a configuration: no sysop keeps one
  // there, and any file there is not theirs to choose.
  bool skipsSystemProgramDirectory = false;
};

// The defaults this build was configured with.
InstalledDefaults BuildDefaults();

// True for the directories that hold the system's programs by the file-system hierarchy:
// /bin/, /sbin/, /usr/bin/, /usr/sbin/, /usr/local/bin/ and /usr/local/sbin/ (with or without
// the trailing separator).
bool IsSystemProgramDirectory(std::string_view directory);

}  // namespace platform
