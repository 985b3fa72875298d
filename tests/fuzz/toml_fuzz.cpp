// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the configuration tool's TOML reading on random text: every refusal is a clean list
// of problems, and an accepted text written back as TOML reads back to the same record.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/layout.h"
#include "config/toml.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const config::TomlResult result = config::RecordFromToml(text, "fuzz.toml");
  for (const config::Problem& problem : result.errors) {
    fuzz::Expect(!config::FormatProblem("fuzz.toml", problem).empty(), "empty problem text");
  }
  for (const config::Problem& problem : result.warnings) {
    (void)config::FormatProblem("fuzz.toml", problem);
  }
  if (!result.errors.empty()) {
    return 0;
  }
  const std::string again = config::TomlFromRecord(result.record);
  const config::TomlResult back = config::RecordFromToml(again, "again.toml");
  fuzz::Expect(back.errors.empty(), "the tool refuses its own text:\n" + again);
  fuzz::Expect(back.record == result.record, "written and read back differs");
  // The binary record keeps it too.
  fuzz::Expect(config::DecodeRecord(config::EncodeRecord(result.record)) == result.record,
               "binary record loses an accepted value");
  return 0;
}
