// Fuzzes the configuration tool's TOML reading on random text: every refusal is a clean list
// of problems, and an accepted text written back as TOML reads back to the same record.
#include <cstdint>
#include <string>
#include <string_view>

#include "cfg/toml_config.h"
#include "config/layout.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const cfgtool::TomlResult result = cfgtool::RecordFromToml(text, "fuzz.toml");
  for (const cfgtool::Problem& problem : result.errors)
    fuzz::Expect(!cfgtool::FormatProblem("fuzz.toml", problem).empty(), "empty problem text");
  for (const cfgtool::Problem& problem : result.warnings)
    (void)cfgtool::FormatProblem("fuzz.toml", problem);
  if (!result.errors.empty())
    return 0;
  const std::string again = cfgtool::TomlFromRecord(result.record);
  const cfgtool::TomlResult back = cfgtool::RecordFromToml(again, "again.toml");
  fuzz::Expect(back.errors.empty(), "the tool refuses its own text:\n" + again);
  fuzz::Expect(back.record == result.record, "written and read back differs");
  // The binary record keeps it too.
  fuzz::Expect(config::DecodeRecord(config::EncodeRecord(result.record)) == result.record,
               "binary record loses an accepted value");
  return 0;
}
