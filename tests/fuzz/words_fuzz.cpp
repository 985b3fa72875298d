// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the text helpers that read outside input: NthWord, WordNumber, ParseCount and
// AnnouncedCrc against models written from their rules, and the discovery of the current
// NodeList on a directory of random lists (their headers and extensions from the input).
//
// Input: a mode byte (0 the helpers, 1 discovery), then the text. For discovery the text is
// split at "@@@@" into up to four files: three extension bytes, then the file's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "apply/turnover.h"
#include "fuzz_support.h"
#include "locate/discovery.h"
#include "report/stop.h"
#include "state/run.h"
#include "text/textfile.h"
#include "text/words.h"

namespace {

std::vector<std::string_view> ModelWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    const std::size_t stop = std::min(text.find(' ', pos), text.size());
    words.push_back(text.substr(pos, stop - pos));
    pos = stop;
  }
  return words;
}

// The word-number rule: an optional sign and decimal digits, the value modulo 65,536.
std::optional<std::uint16_t> ModelWordNumber(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : word) {
    value = (value * 10 + static_cast<unsigned>(c - '0')) % 65536;
  }
  return static_cast<std::uint16_t>(negative ? (65536 - value) % 65536 : value);
}

void Helpers(std::string_view text) {
  const std::vector<std::string_view> words = ModelWords(text);
  for (int n = -1; n <= static_cast<int>(words.size()) + 1; ++n) {
    const std::string_view got = text::NthWord(text, n);
    const std::string_view want =
        n >= 1 && n <= static_cast<int>(words.size()) ? words[n - 1] : std::string_view{};
    fuzz::Expect(got == want, "NthWord " + std::to_string(n));
    if (!got.empty()) {
      fuzz::Expect(
          got.data() >= text.data() && got.data() + got.size() <= text.data() + text.size(),
          "NthWord views the text");
    }
  }
  for (const std::string_view word : words) {
    fuzz::Expect(text::WordNumber(word) == ModelWordNumber(word), "WordNumber");
  }
  fuzz::Expect(text::WordNumber(text) == ModelWordNumber(text), "WordNumber of the text");
  fuzz::Expect(text::ParseCount(text) == fuzz::ModelCount(text), "ParseCount");

  // The announced CRC: five characters from two places after the first ':'.
  std::optional<std::uint16_t> crc;
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const std::string_view digits =
        colon + 2 < text.size() ? text.substr(colon + 2, 5) : std::string_view{};
    if (const std::optional<std::int32_t> number = fuzz::ModelCount(digits)) {
      crc = static_cast<std::uint16_t>(*number);
    }
  }
  fuzz::Expect(apply::AnnouncedCrc(text) == crc, "AnnouncedCrc");
}

void Discovery(fuzz::Input& input) {
  fuzz::QuietConsole();
  const std::string& dir = fuzz::FreshScratch();
  for (int i = 0; i < 4 && !input.rest.empty(); ++i) {
    std::string_view part = input.Until(fuzz::kSplit);
    std::string extension(part.substr(0, 3));
    part.remove_prefix(std::min<std::size_t>(3, part.size()));
    for (char& c : extension) {
      if (c == '/' || c == '\0') {
        c = '0';
      }
    }
    fuzz::WriteFile(dir + "NODELIST." + extension, part);
  }
  state::Run run;
  fuzz::PrepareRun(run, dir);
  try {
    locate::FindCurrentNodeList(run);
  } catch (const report::Stop&) {
    if (text::IsOpen(run.nodeListFile)) {  // the exit procedure's part
      (void)text::CloseText(run.nodeListFile);
    }
    return;
  }
  fuzz::Expect(text::IsOpen(run.nodeListFile), "the current list is open");
  (void)text::CloseText(run.nodeListFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  if (input.Byte() % 2 == 0) {
    Helpers(input.rest);
  } else {
    Discovery(input);
  }
  return 0;
}
