// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// For the fuzz harnesses: one scratch directory per fuzzing process, emptied before each input,
// a run set up on it with the console captured, the engine's three files opened on it and the
// commands applied, the small readers of the harness input, and the models that more than one
// harness compares with.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apply/engine.h"
#include "apply/pairing.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/iocodes.h"
#include "platform/keyboard.h"
#include "report/stop.h"
#include "state/run.h"
#include "text/textfile.h"

namespace fuzz {

// A finding: the harness says what broke and aborts, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
  std::abort();
}

inline void Expect(bool holds, const std::string& what) {
  if (!holds) {
    Fail(what);
  }
}

// The harness's scratch directory, ending in '/'; made once, removed at exit.
// The name outlives static destruction, since the removal runs at exit.
inline const std::string& ScratchDirectory() {
  static const std::string* const dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      Fail("cannot make the scratch directory");
    }
    std::atexit([] { std::filesystem::remove_all(ScratchDirectory()); });
    return new std::string(pattern + "/");
  }();
  return *dir;
}

// Empties the scratch directory and answers it.
inline const std::string& FreshScratch() {
  const std::string& dir = ScratchDirectory();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::filesystem::remove_all(entry.path());
  }
  return dir;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The console goes into `console`, the clock stands still and no key is ever waiting.
inline void QuietPlatform(std::string& console) {
  platform::SetConsoleForTest(&console, false);
  platform::SetClockForTest(platform::DateTime{2024, 2, 21, 3, 12, 34, 56, 0});
  platform::SetKeysForTest("");
}

// The console of this input, emptied, with the platform quiet as QuietPlatform leaves it.
inline std::string& QuietConsole() {
  static std::string console;
  console.clear();
  QuietPlatform(console);
  return console;
}

// A run whose NodeList and NodeDiff paths are `dir`, section NODELIST / NODEDIFF, current
// list .045 and next .052, the log off.
inline void PrepareRun(state::Run& run, const std::string& dir) {
  run.config.NodeListPath = dir;
  run.config.NodeDiffPath = dir;
  run.config.LogEnabled = false;
  run.sectionListName = "NODELIST";
  run.sectionDiffName = "NODEDIFF";
  run.currentExtension = "045";
  run.nextExtension = "052";
}

// Gives `file` the buffer `sizes[choice % sizes.size()]`; 128 is the default buffer.
inline void SizeBuffer(text::TextFile& file, std::span<const std::size_t> sizes, unsigned choice) {
  const std::size_t size = sizes[choice % sizes.size()];
  if (size == text::kDefaultBufferSize) {
    return;
  }
  file.sizedBlock = std::make_unique<char[]>(size);
  file.bufferSize = size;
}

// The three files opened as the pairing leaves them: NODELIST.045 holding `oldList` and
// NODEDIFF.052 holding `diff` open for reading, the NodeDiff's header line read, and the new
// list's temporary file created. Their buffers are chosen from `sizes` by `choice`, `choice >> 1`
// and `choice >> 2`.
inline void OpenPipeline(state::Run& run, const std::string& dir, std::string_view oldList,
                         std::string_view diff, std::span<const std::size_t> sizes,
                         unsigned choice) {
  WriteFile(dir + "NODELIST.045", oldList);
  WriteFile(dir + "NODEDIFF.052", diff);
  text::AssignText(run.nodeListFile, dir + "NODELIST.045");
  SizeBuffer(run.nodeListFile, sizes, choice);
  Expect(text::OpenTextRead(run.nodeListFile) == platform::kIoOk, "open old list");
  text::AssignText(run.nodeDiffFile, dir + "NODEDIFF.052");
  SizeBuffer(run.nodeDiffFile, sizes, choice >> 1);
  Expect(text::OpenTextRead(run.nodeDiffFile) == platform::kIoOk, "open NodeDiff");
  std::string first;
  Expect(text::ReadLine(run.nodeDiffFile, first) == platform::kIoOk, "read NodeDiff header");
  run.newNodeListName = dir + "NODELIST.052";
  text::AssignText(run.newNodeListFile, apply::TemporaryNodeListName(run.newNodeListName));
  SizeBuffer(run.newNodeListFile, sizes, choice >> 2);
  Expect(text::CreateText(run.newNodeListFile) == platform::kIoOk, "create new list");
}

// Closes those of the three files that are still open, as the exit procedure would.
inline void CloseAll(state::Run& run) {
  for (text::TextFile* file : {&run.nodeListFile, &run.nodeDiffFile, &run.newNodeListFile}) {
    if (text::IsOpen(*file)) {
      (void)text::CloseText(*file);
    }
  }
}

// The program's name and version as the control lines of a message give it.
inline constexpr std::string_view kProduct = "Dorvane 1.02ba/2";

// Past this many lines moved by all commands together an input is not run: a count is obeyed
// however large, and copying empty lines past the end fills the disk.
inline constexpr long long kMaxLinesMoved = 10000;

// Adds a command's count to the lines moved so far; true when that passes kMaxLinesMoved.
inline bool MovesTooMany(long long& moved, std::int32_t count) {
  if (count > 0) {
    moved += count;
  }
  return moved > kMaxLinesMoved;
}

// The stop a model says the commands end with, if any.
struct ModelStop {
  bool stops = false;
  std::string stopText;

  // Records the stop; true, so that a model can answer `return expected.stop.Set(text)`.
  bool Set(const std::string& text) {
    stops = true;
    stopText = text;
    return true;
  }
};

// Applies the commands of the opened pipeline. A stop must be the one `expected` names: exit
// code 1 and its text on `console`; the files are then closed and nothing is answered.
// Otherwise answers the new list's header line, and a stop was not expected.
inline std::optional<std::string> ApplyAsModelled(state::Run& run, const std::string& console,
                                                  const ModelStop& expected) {
  try {
    std::string header = apply::ApplyCommands(run);
    Expect(!expected.stops, "no stop for " + expected.stopText);
    return header;
  } catch (const report::Stop& stop) {
    Expect(expected.stops, "unexpected stop: " + console);
    Expect(stop.exitCode == 1, "stop code");
    Expect(console.find(expected.stopText) != std::string::npos,
           "stop text " + expected.stopText + " in " + console);
    CloseAll(run);
    return std::nullopt;
  }
}

// Reads the harness input from the front.
struct Input {
  std::string_view rest;

  std::uint8_t Byte() {
    if (rest.empty()) {
      return 0;
    }
    const auto value = static_cast<std::uint8_t>(rest.front());
    rest.remove_prefix(1);
    return value;
  }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  // The text up to `marker` (dropped), or all the rest when there is none.
  std::string_view Until(std::string_view marker) {
    const std::size_t at = rest.find(marker);
    std::string_view part = rest.substr(0, at);
    rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + marker.size());
    return part;
  }
};

inline Input InputOf(const std::uint8_t* data, std::size_t size) {
  return Input{std::string_view(reinterpret_cast<const char*>(data), size)};
}

// The message text without its control lines: everything from a 0x01 through the next CR (or
// to the end) goes, and the scan goes on after it.
inline std::string ModelStrip(std::string_view text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\x01') {
      const std::size_t cr = text.find('\r', at);
      at = cr == std::string_view::npos ? text.size() : cr + 1;
      continue;
    }
    kept += text[at++];
  }
  return kept;
}

// The reference reader of a text file, written from the line rules alone: the file ends at
// its first Ctrl-Z; a line ends at CR (with the general rules also at LF), an LF right after
// a CR belongs to that line end; at most 255 characters of a line are kept; past the end
// every line is empty.
struct ModelText {
  std::string_view data;
  bool general = false;
  std::size_t pos = 0;

  ModelText(std::string_view bytes, bool generalRules) : data(bytes), general(generalRules) {
    data = data.substr(0, data.find('\x1a'));
  }
  bool Eof() const { return pos >= data.size(); }
  std::string Line() {
    std::size_t stop = pos;
    while (stop < data.size() && data[stop] != '\r' && !(general && data[stop] == '\n')) {
      ++stop;
    }
    std::string line(data.substr(pos, std::min<std::size_t>(stop - pos, 255)));
    pos = stop;
    if (pos < data.size()) {
      const char end = data[pos++];
      if (end == '\r' && pos < data.size() && data[pos] == '\n') {
        ++pos;
      }
    }
    return line;
  }
};

// The count rule from its description: blanks, an optional sign, one digit or more and
// nothing else, within a signed 32-bit integer.
inline std::optional<std::int32_t> ModelCount(std::string_view text) {
  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) {
    return std::nullopt;
  }
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view digits = text.substr(pos);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  if (digits.size() - first > 10) {
    return std::nullopt;
  }
  const long long magnitude =
      first == digits.size() ? 0 : std::stoll(std::string(digits.substr(first)));
  const long long value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// One NodeDiff command line by the description: a letter A, C or D and a count; otherwise
// `stopText` holds the stop the engine must give for line `diffLine`.
struct ModelCommand {
  char letter = 0;
  std::int32_t count = 0;
  std::string stopText;
};

inline ModelCommand ParseModelCommand(const std::string& command, long long diffLine) {
  ModelCommand parsed;
  if (command.empty() || (command[0] != 'A' && command[0] != 'C' && command[0] != 'D')) {
    parsed.stopText = "Bad command in NodeDiff. Line " + std::to_string(diffLine) + ".";
    return parsed;
  }
  const std::optional<std::int32_t> count = ModelCount(command.substr(1));
  if (!count) {
    parsed.stopText = "Bad command parameter in NodeDiff. Line " + std::to_string(diffLine) + ".";
    return parsed;
  }
  parsed.letter = command[0];
  parsed.count = *count;
  return parsed;
}

// The marker that splits an input into its old list and its NodeDiff.
inline constexpr std::string_view kSplit = "@@@@";

}  // namespace fuzz
