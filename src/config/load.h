// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Loading the configuration at start-up: where it is looked for, the 7,399-byte record or its
// TOML form, and the normalised directories.
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"
#include "config/toml.h"
#include "platform/installed.h"
#include "report/report.h"

namespace config {

// The system-wide place of the configuration, after the program's own directory.
inline constexpr std::string_view kSystemDirectory = "/etc/ftn/";
// The environment variable that names a configuration file.
inline constexpr const char* kConfigVariable = "DORVANE_CONFIG";

// The places a configuration is looked for when no option names one, in order: "dorvane.cfg"
// in `programDirectory`, unless `skipsSystemProgramDirectory` and it is a system directory of
// programs (/usr/bin/); then the file `environmentValue` ($DORVANE_CONFIG) names when it is not
// empty, and otherwise "dorvane.toml" and "dorvane.cfg" in `systemDirectory`. A chosen file is
// never passed over for one the sysop did not choose.
std::vector<std::string> DefaultPlaces(
    std::string_view programDirectory, std::string_view environmentValue,
    std::string_view systemDirectory = kSystemDirectory,
    bool skipsSystemProgramDirectory = platform::BuildDefaults().skipsSystemProgramDirectory);

// Loads the first of `places` that exists (a named file is the only place) and answers it,
// normalised. A name ending in ".toml" is read as TOML with the rules of dorvane-cfg build;
// any other as the binary record. Stops the run with exit code 2 when no place holds a file
// that can be opened ("Configuration file not found." and a line naming each place tried), and
// 100 when the record is short or its counts run past their tables, or the TOML refuses a value
// (each refusal on a line of its own, with its file and line), or a file read as the record
// holds TOML text (a line says that only names ending in ".toml" are read as TOML). The log is not
// open yet, so `log` carries these stops to the console only; TOML warnings are shown as warnings.
ConfigRecord LoadConfiguration(report::Log& log, const std::vector<std::string>& places);

// How reading one configuration file ended.
enum class ReadStatus {
  kOk,
  kMissing,     // no such file (or its directory is missing)
  kCannotOpen,  // there, or hidden by a directory, but not to be opened (a directory, no
                // permission)
  kCorrupt,     // a short record, counts beyond their tables, TOML text, or a text too large
  kRefused,     // the TOML refuses a value; see `toml.errors`
  kIoError,     // a read or the close failed; `ioCode` and `operation` say which
};

struct ConfigurationFile {
  ReadStatus status = ReadStatus::kMissing;
  ConfigRecord record;    // loaded and normalised when status is kOk
  TomlResult toml;        // the problems of a TOML file
  int ioCode = 0;         // the DOS code of a failed open, read or close
  std::string operation;  // kIoError: "Read configuration." or "Close configuration."
  std::string reason;     // kMissing, kCannotOpen: the system's reason
};

// Reads one configuration file without stopping the run.
ConfigurationFile ReadConfigurationFile(const std::string& name);

// True when `name` ends in ".toml", in any case.
bool IsTomlName(std::string_view name);

// The whole content of a text file, as the configuration is read.
struct WholeFile {
  int code = 0;           // 0, or the DOS code of the step that failed
  std::string_view step;  // the step that failed: "open", "read" or "close"
  bool tooLarge = false;  // larger than any configuration; nothing was read
  std::string content;
};
WholeFile ReadWholeFile(const std::string& name);

}  // namespace config
