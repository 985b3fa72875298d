// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate/unpack.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/noreplace.h"
#include "platform/paths.h"
#include "platform/privatedir.h"
#include "platform/process.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"
#include "text/filename.h"
#include "text/hex.h"

namespace locate {

namespace {

// "·" is CP437 character 250.
constexpr std::string_view kDetected = "Packed NodeDiff detected \xFA ";

// The value of one signature character: its place among the upper-case digits; any other
// character, a lower-case letter included, counts as 15, as signatures have always been read.
unsigned SignatureDigitValue(char c) {
  return text::UpperHexDigitValue(c).value_or(15);
}

// True when the bytes at the entry's place in the file equal its signature. An entry whose
// signature decodes to nothing (an odd-length text) never matches: an empty comparison would
// otherwise take every file for an archive of that kind.
bool SignatureMatches(state::Run& run, platform::File& file, std::int64_t fileSize,
                      const std::vector<std::uint8_t>& signature, std::int16_t offset) {
  if (signature.empty()) {
    return false;
  }
  std::int64_t position = offset >= 0 ? offset : fileSize + offset;
  if (position < 0 || position + static_cast<std::int64_t>(signature.size()) > fileSize) {
    return false;
  }
  report::CheckIo(run.log, platform::Seek(file, position), "Seek NodeDiff for Arc scan.");
  // Sized from the signature, not from the six bytes a configured text can hold.
  std::vector<std::uint8_t> bytes(signature.size());
  std::size_t got = 0;
  report::CheckIo(run.log, platform::Read(file, bytes.data(), bytes.size(), got),
                  "Read NodeDiff for Arc scan.");
  if (got != signature.size()) {
    return false;
  }
  return bytes == signature;
}

// The number (from 1) of the first archiver entry in use that recognises the file; 0 for none.
std::size_t RecognizeArchive(state::Run& run, platform::File& file) {
  std::int64_t fileSize = 0;
  report::CheckIo(run.log, platform::Size(file, fileSize), "Read NodeDiff for Arc scan.");
  const config::ConfigRecord& config = run.config;
  for (std::size_t i = 0; i < config::kArchiverCount; ++i) {
    if (!ArchiverInUse(config, i)) {
      continue;
    }
    if (SignatureMatches(run, file, fileSize, DecodeSignature(config.ArchiverSignature[i]),
                         config.ArchiverOffset[i])) {
      return i + 1;
    }
  }
  return 0;
}

// A path given to another program: with backslashes read as '/', resolved to the name on
// disk, and never beginning with '-', which the program would take for a switch.
std::string ArgumentPath(const std::string& path) {
  std::string resolved = platform::ResolveCase(platform::NormalizeSeparators(path));
  if (resolved.empty()) {
    return "./";
  }
  if (resolved.front() == '-') {
    return "./" + resolved;
  }
  return resolved;
}

// The unpacker's arguments: its switches, the packed file, "-d" and the NodeDiff directory.
std::vector<std::string> UnpackerArguments(const std::string& switches,
                                           const std::string& packedFile,
                                           const std::string& directory) {
  std::vector<std::string> arguments = platform::SplitAtBlanks(switches);
  arguments.push_back(ArgumentPath(packedFile));
  arguments.push_back("-d");
  arguments.push_back(ArgumentPath(directory));
  return arguments;
}

// Another program's failure: what it left in the private directory goes before the stop.
[[noreturn]] void StopUnpacking(state::Run& run, platform::PrivateDirectory& scratch,
                                const std::string& message) {
  platform::RemovePrivateDirectory(scratch);
  report::FatalError(run.log, message, report::kExitFailure);
}

// A member is taken under its own name, never over a file that arrived from outside; over a
// copy that an earlier unpack of the section left it goes, as the unpacker would have written.
// True when it lies in NodeDiffPath now.
bool TakeMember(state::Run& run, const std::string& from, const std::string& name) {
  const std::string to = run.config.NodeDiffPath + name;
  const int moved = platform::RenameNoReplace(from, to);
  if (moved != platform::kIoFileExists) {
    return moved == platform::kIoOk;
  }
  const std::vector<platform::FoundFile> taken = platform::FindFiles(to);
  for (const platform::FoundFile& found : taken) {
    if (state::IsPreexisting(run, found.name)) {
      return false;
    }
  }
  for (const platform::FoundFile& found : taken) {
    (void)platform::Erase(run.config.NodeDiffPath + found.name);
  }
  return platform::RenameNoReplace(from, to) == platform::kIoOk;
}

// Only the section's NodeDiff files (and with ImportFullLists its full lists) leave the private
// directory, and only as regular files: a link, a directory, or a member of another name or
// path never reaches NodeDiffPath.
void TakeUnpackedNodeDiffs(state::Run& run, const platform::PrivateDirectory& scratch,
                           const std::string& archive) {
  std::vector<std::string> patterns{state::SectionPattern(run)};
  if (run.importsFullLists) {
    patterns.push_back(state::ArrivedListPattern(run));
  }
  for (const std::string& pattern : patterns) {
    for (const platform::FoundFile& found : platform::FindFiles(scratch.path + pattern)) {
      const std::string from = scratch.path + found.name;
      // A name with a wildcard in it would stand for other files in every later search.
      if (found.name.find_first_of("*?") == std::string::npos && platform::IsPlainFile(from) &&
          TakeMember(run, from, found.name)) {
        run.unpackedMembers.emplace_back(archive, found.name);
      }
    }
  }
}

void RunUnpacker(state::Run& run, std::size_t entry, const std::string& name) {
  const config::ConfigRecord& config = run.config;
  const std::string& unpacker = config.ArchiverName[entry - 1];
  const std::optional<std::string> path = platform::EnvironmentIfSet("PATH");
  // The file found holds its directory: it is the file that is started.
  const std::optional<std::string> program = FindUnpacker(config, entry - 1, path);
  if (!program) {
    report::FatalError(
        run.log, "Can't find " + unpacker + " utility.", report::kExitFailure,
        {"Searched: " + platform::PlacesFindAlongPathLooks(unpacker, path.value_or(""))});
  }

  // The unpacker writes into a directory of its own inside NodeDiffPath, so that what a failed
  // or hostile archive holds never mixes with the files that arrived.
  platform::PrivateDirectory scratch;
  report::CheckIo(run.log, platform::MakePrivateDirectory(config.NodeDiffPath, "unpack", scratch),
                  "Create unpack directory.");
  platform::ConsoleEndLine();
  platform::ProgramResult result =
      platform::RunProgram(*program, UnpackerArguments(config.ArchiverSwitches[entry - 1],
                                                       config.NodeDiffPath + name, scratch.path));
  if (!result.started) {
    StopUnpacking(run, scratch,
                  "Can't start " + unpacker + " utility. " +
                      std::system_category().message(result.startError) + ".");
  }
  if (result.exitCode != 0) {
    StopUnpacking(run, scratch, "Swapping error " + std::to_string(result.exitCode) + ".");
  }
  TakeUnpackedNodeDiffs(run, scratch, name);
  platform::RemovePrivateDirectory(scratch);
  platform::ConsoleLine("Done.");
  run.diffUnpacked = true;
  run.unpackedArchives.push_back(name);
}

}  // namespace

bool ArchiverInUse(const config::ConfigRecord& cfg, std::size_t index) {
  return !cfg.ArchiverName[index].empty() && !cfg.ArchiverSignature[index].empty();
}

// An unset PATH is no directory list: the name as given is all there is.
std::optional<std::string> FindUnpacker(const config::ConfigRecord& cfg, std::size_t index,
                                        const std::optional<std::string>& path) {
  return platform::FindAlongPath(cfg.ArchiverName[index], path.value_or(""));
}

std::vector<std::uint8_t> DecodeSignature(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  if (text.size() % 2 != 0) {
    return bytes;
  }
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(16 * SignatureDigitValue(text[i]) +
                                              SignatureDigitValue(text[i + 1])));
  }
  return bytes;
}

std::size_t RecognizingArchiver(state::Run& run, const std::string& name) {
  platform::File file;
  report::CheckIo(run.log, platform::OpenRead(file, run.config.NodeDiffPath + name),
                  "Open NodeDiff for Arc scan.");
  std::size_t entry = RecognizeArchive(run, file);
  report::CheckIo(run.log, platform::Close(file), "Close NodeDiff for Arc scan.");
  return entry;
}

void UnpackNodeDiff(state::Run& run, const std::string& name) {
  platform::ConsoleWrite("   " + std::string(kDetected) + name + " ");
  run.packedExtension = text::ExtensionOf(name);

  std::size_t entry = RecognizingArchiver(run, name);

  if (entry == 0) {
    platform::ConsoleLine("Archiver not recognized.");
    report::LogLine(run.log, report::kMarkWarning,
                    "   " + std::string(kDetected) + name + " Archiver not recognized.");
    return;
  }
  const std::string& unpacker = run.config.ArchiverName[entry - 1];
  platform::ConsoleWrite("unpacking with " + unpacker + " .. ");
  report::LogLine(run.log, report::kMarkFilesTaken,
                  std::string(kDetected) + name + " unpacking with " + unpacker);
  RunUnpacker(run, entry, name);
}

}  // namespace locate
