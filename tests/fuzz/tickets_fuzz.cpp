// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the TIC ticket reader: up to three random tickets in a scratch NodeDiffPath, erased
// by DeleteTickets exactly when their first FILE line names this week's NodeDiff in any form
// (NODEDIFF.052, or NODEDIFF.?52 with no digit at '?'), as a model of that rule decides.
//
// Input: the tickets' bytes, split at "@@@@".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disposal/tickets.h"
#include "fuzz_support.h"
#include "report/stop.h"
#include "state/run.h"
#include "text/words.h"

namespace {

// Words split at blanks; the first "FILE" line decides.
bool ModelMatches(std::string_view ticket) {
  fuzz::ModelText text(ticket, true);
  while (!text.Eof()) {
    const std::string line = text.Line();
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
      if (line[pos] == ' ') {
        ++pos;
        continue;
      }
      const std::size_t stop = std::min(line.find(' ', pos), line.size());
      words.push_back(text::UpperCase(line.substr(pos, stop - pos)));
      pos = stop;
    }
    if (words.empty() || words[0] != "FILE") {
      continue;
    }
    if (words.size() < 2) {
      return false;
    }
    std::string name = words[1];
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) {
      return false;
    }
    // A digit there other than the plain NodeDiff's names another day's plain NodeDiff.
    const char first = name[dot + 1];
    name[dot + 1] = '?';
    return name == "NODEDIFF.?52" && (first == '0' || first < '0' || first > '9');
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  const std::string& console = fuzz::QuietConsole();
  const std::string& dir = fuzz::FreshScratch();
  static const char* const kNames[] = {"A1.TIC", "b2.tic", "C3.Tic"};
  std::vector<bool> matches;
  for (int i = 0; i < 3 && (i == 0 || !input.rest.empty()); ++i) {
    const std::string_view ticket = input.Until(fuzz::kSplit);
    fuzz::WriteFile(dir + kNames[i], ticket);
    matches.push_back(ModelMatches(ticket));
  }
  state::Run run;
  fuzz::PrepareRun(run, dir);
  run.config.DeleteTicFiles = true;
  try {
    disposal::DeleteTickets(run);
  } catch (const report::Stop&) {
    fuzz::Fail("tickets stopped the run: " + console);
  }
  for (std::size_t i = 0; i < matches.size(); ++i) {
    fuzz::Expect(std::filesystem::exists(dir + kNames[i]) != matches[i],
                 std::string(kNames[i]) + (matches[i] ? " kept" : " erased"));
  }
  return 0;
}
