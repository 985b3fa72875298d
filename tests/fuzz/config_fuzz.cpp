// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the configuration record: a random 7,399-byte record (the input, padded with zeros)
// decoded, encoded and decoded again must give the same record and the same bytes; its TOML
// text, when the tool accepts it, must read back to the same record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/layout.h"
#include "config/record.h"
#include "config/toml.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  config::RecordBytes bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  const config::ConfigRecord first = config::DecodeRecord(bytes);
  const config::RecordBytes encoded = config::EncodeRecord(first);
  const config::ConfigRecord second = config::DecodeRecord(encoded);
  fuzz::Expect(second == first, "decode after encode changes the record");
  fuzz::Expect(config::EncodeRecord(second) == encoded, "encoding is not stable");

  const std::string toml = config::TomlFromRecord(first);
  const config::TomlResult back = config::RecordFromToml(toml, "fuzz.toml");
  for (const config::Problem& problem : back.errors) {
    (void)config::FormatProblem("fuzz.toml", problem);
  }
  if (back.errors.empty()) {
    fuzz::Expect(back.record == first, "TOML text reads back to another record");
  }
  return 0;
}
