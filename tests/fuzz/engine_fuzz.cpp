// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the NodeDiff engine on a plain list: an old NodeList and a NodeDiff from the input,
// applied and turned over in a scratch directory, the new list compared with a reference model
// of the commands written from their description.
//
// Input: one flag byte (bit 0 CRC checking, bits 1-3 the buffer sizes, bit 4 deletions on),
// then the old list, "@@@@", the NodeDiff.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apply/crc.h"
#include "apply/engine.h"
#include "apply/turnover.h"
#include "fuzz_support.h"
#include "platform/iocodes.h"
#include "report/stop.h"
#include "state/run.h"

namespace {

struct Expected {
  fuzz::ModelStop stop;  // a bad command line stops the run
  std::vector<std::string> stored;
};

// The new list by the commands' description: A adds the next NodeDiff line, C copies the next
// old line, D skips it; reading past either end gives empty lines.
bool Model(std::string_view oldList, std::string_view diff, Expected& out) {
  fuzz::ModelText list(oldList, false);
  fuzz::ModelText nodeDiff(diff, false);
  (void)nodeDiff.Line();  // the header was read by the pairing
  long long moved = 0;
  long long diffLine = 1;
  do {
    const fuzz::ModelCommand command = fuzz::ParseModelCommand(nodeDiff.Line(), ++diffLine);
    if (!command.stopText.empty()) {
      return out.stop.Set(command.stopText);
    }
    if (fuzz::MovesTooMany(moved, command.count)) {
      return false;
    }
    for (std::int32_t i = 0; i < command.count; ++i) {
      if (command.letter == 'A') {
        out.stored.push_back(nodeDiff.Line());
        ++diffLine;
      } else if (command.letter == 'C') {
        out.stored.push_back(list.Line());
      } else {
        (void)list.Line();
      }
    }
  } while (!nodeDiff.Eof());
  return true;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

// Sized buffers run from 255 to 32,764 bytes; 128 is the default one.
constexpr std::size_t kBufferSizes[] = {128, 255, 256, 300, 1000, 4096, 32764, 129};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  const std::uint8_t flags = input.Byte();
  const std::string_view oldList = input.Until(fuzz::kSplit);
  const std::string_view diff = input.rest;
  Expected expected;
  if (!Model(oldList, diff, expected)) {
    return -1;  // too many lines to move: not kept in the corpus
  }

  const std::string& console = fuzz::QuietConsole();
  const std::string& dir = fuzz::FreshScratch();
  state::Run run;
  fuzz::PrepareRun(run, dir);
  run.config.CheckCrc = (flags & 1) != 0;
  run.config.DeleteNodeList = (flags & 16) != 0;
  run.config.DeleteNodeDiff = (flags & 16) != 0;
  fuzz::OpenPipeline(run, dir, oldList, diff, kBufferSizes, (flags >> 1) & 7);

  const std::optional<std::string> applied = fuzz::ApplyAsModelled(run, console, expected.stop);
  if (!applied) {
    return 0;
  }
  const std::string& header = *applied;
  const std::string want = Joined(expected.stored);
  fuzz::Expect(text::FlushText(run.newNodeListFile) == platform::kIoOk, "flush");
  fuzz::Expect(fuzz::ReadFile(run.newNodeListFile.name) == want, "new list differs from model");
  const std::string wantHeader = expected.stored.empty() ? "" : expected.stored.front();
  fuzz::Expect(header == wantHeader, "header");
  if (run.config.CheckCrc) {
    const std::string body = want.substr(expected.stored.empty() ? 0 : wantHeader.size() + 2);
    fuzz::Expect(run.crcAccumulator == apply::CrcAddBytesBitwise(0, body), "CRC");
  }

  // The turnover: the new list under its final name, or a refusal for a header without a CRC.
  try {
    apply::FinishNodeDiff(run, header);
  } catch (const report::Stop&) {
    fuzz::Expect(run.config.CheckCrc && !apply::AnnouncedCrc(header), "turnover stop: " + console);
    fuzz::CloseAll(run);
    return 0;
  }
  // A new list that discovery would refuse is kept aside as NODELIST.052.rejected with a
  // warning, so nothing old goes for it.
  const std::string committed = run.newListRejected ? "NODELIST.052.rejected" : "NODELIST.052";
  fuzz::Expect(fuzz::ReadFile(dir + committed) == want, "committed list differs");
  const bool warned = run.log.warningFlag;
  fuzz::Expect(
      !run.newListRejected || (warned && !std::filesystem::exists(dir + "NODELIST.052") &&
                               console.find("New NodeList rejected: ") != std::string::npos),
      "a rejected list without its warning, or under the list's name: " + console);
  fuzz::Expect(
      std::filesystem::exists(dir + "NODELIST.045") == (!run.config.DeleteNodeList || warned),
      "old list kept or erased as configured");
  fuzz::Expect(
      std::filesystem::exists(dir + "NODEDIFF.052") == (!run.config.DeleteNodeDiff || warned),
      "NodeDiff kept or erased as configured");
  fuzz::CloseAll(run);
  return 0;
}
