// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The configuration in TOML: the text a sysop writes, converted to the binary record and back.
// Keys are the record's field names; the archiver, forward and section arrays are arrays of
// tables ([[Archiver]], [[Forward]], [[Section]]) filled by position. A key left out takes the
// value the field table gives it (layout.h, TomlForm): CheckCrc and LogEnabled true,
// StaleAfterDays 14, SectionCount and ForwardCount the number of tables given, every other
// value empty, false or 0.
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"

namespace config {

// One refused or doubtful value: where it is and what is wrong with it.
struct Problem {
  unsigned line = 0;    // from 1; 0 when the text gives no position
  unsigned column = 0;  // from 1; only syntax errors carry one
  std::string key;      // "SysopName", "Forward[3].Name"; empty for a syntax error
  std::string reason;
};

struct TomlResult {
  ConfigRecord record;            // complete only when errors is empty
  std::vector<Problem> errors;    // each refuses the whole text
  std::vector<Problem> warnings;  // taken as written, but probably not meant
  // Texts longer than their field in the binary record: taken from TOML, which is read as it
  // is, but dorvane-cfg build cannot write them into a record.
  std::vector<Problem> beyondRecord;
};

// Reads a configuration from TOML text; `sourceName` names the text in syntax errors. The
// record is the one dorvane-cfg build writes and the processor reads from a .toml file.
TomlResult RecordFromToml(std::string_view text, std::string_view sourceName);

// True when `text` is TOML with at least one key: a configuration in TOML, whatever its name.
bool ReadsAsToml(std::string_view text);

// The TOML text of a record, which RecordFromToml reads back to the same record.
std::string TomlFromRecord(const ConfigRecord& record);

// True when an archiver signature is hexadecimal text, two upper-case digits per byte.
bool IsHexSignature(std::string_view text);

// "FILE:LINE: KEY: REASON", the way refusals and warnings are shown.
std::string FormatProblem(std::string_view file, const Problem& problem);

}  // namespace config
