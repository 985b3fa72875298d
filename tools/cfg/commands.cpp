// SPDX-License-Identifier: GPL-2.0-or-later
// The commands of dorvane-cfg.
#include "cfg/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "cfg/toml_config.h"
#include "config/layout.h"
#include "config/load.h"
#include "config/toml.h"
#include "platform/commit.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "report/checkio.h"

namespace cfgtool {

namespace {

std::string Failure(const std::string& what, const std::string& name, int code) {
  return "dorvane-cfg: cannot " + what + " " + name + ": " + report::IoMessage(code);
}

// The whole content of `name`, or nullopt after reporting why it could not be read.
std::optional<std::string> ReadWholeFile(const std::string& name, std::ostream& err) {
  // The CP437 form opens the file, while the messages below keep `name` as it was given.
  const std::optional<std::string> cp437 = ProgramFileName(name, "open", err);
  if (!cp437) {
    return std::nullopt;
  }
  config::WholeFile whole = config::ReadWholeFile(*cp437);
  if (whole.tooLarge) {
    err << "dorvane-cfg: " << name << " is too large to be a configuration\n";
    return std::nullopt;
  }
  // `step` names the operation that failed and becomes the verb of the message, as in "cannot
  // open".
  if (whole.code != platform::kIoOk) {
    err << Failure(std::string(whole.step), name, whole.code) << "\n";
    return std::nullopt;
  }
  return std::move(whole.content);
}

std::string_view KindName(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kRegularFile:
      return "a regular file";
    case platform::EntryKind::kDirectory:
      return "a directory";
    case platform::EntryKind::kSymbolicLink:
      return "a symbolic link";
    case platform::EntryKind::kFifo:
      return "a FIFO";
    case platform::EntryKind::kCharacterDevice:
      return "a character device";
    case platform::EntryKind::kBlockDevice:
      return "a block device";
    case platform::EntryKind::kSocket:
      return "a socket";
  }
  return "not a regular file";
}

// The record takes the place of what is at `target`: only a regular file may be there, or
// nothing. A device or a FIFO would become a regular file (as root, /dev/null itself), and a
// link would be replaced by the record instead of the file it points at, which the sysop meant.
// Names in another case count too, since the record's rename replaces them as well.
bool TargetReplaceable(const std::string& target, const std::string& cp437, std::ostream& err) {
  for (const platform::DirectoryEntry& entry : platform::EntriesRenameReplaces(cp437)) {
    if (entry.kind == platform::EntryKind::kRegularFile) {
      continue;
    }
    err << "dorvane-cfg: cannot write " << target << ": ";
    if (platform::NamePart(entry.path) != platform::NamePart(cp437)) {
      err << platform::Cp437ToUtf8(entry.path) << ", the same name in another case, ";
    } else {
      err << "it ";
    }
    err << "is " << KindName(entry.kind) << ", not a regular file"
        << (entry.kind == platform::EntryKind::kSymbolicLink ? " (name the file it points at)" : "")
        << "; nothing written\n";
    return false;
  }
  return true;
}

// Creates a new file beside `target` that no other file has the name of.
int CreateBeside(const std::string& target, platform::File& file, std::string& name) {
  // Starting with the code that means "try again" lets the loop make its first attempt. A name
  // already taken answers with this code, and the next is tried: target.new, target.new1, up to
  // target.new99. Any other result ends the loop at once. `name` is left at the last name tried,
  // which the caller shows if creation failed.
  int result = platform::kIoAccessDenied;
  for (int attempt = 0; attempt < 100 && result == platform::kIoAccessDenied; ++attempt) {
    name = target + ".new" + (attempt == 0 ? "" : std::to_string(attempt));
    result = platform::CreateExclusive(file, name);
  }
  return result;
}

// Writes the record under a new name and renames it over `target` (`cp437` in the program's
// code page) once it is on disk.
bool WriteRecordFile(const std::string& target, const std::string& cp437,
                     const config::RecordBytes& bytes, std::ostream& err) {
  platform::File file;
  std::string temporary;
  const int created = CreateBeside(cp437, file, temporary);
  const std::string shown = platform::Cp437ToUtf8(temporary);
  if (created != platform::kIoOk) {
    err << Failure("create", shown, created) << "\n";
    return false;
  }
  const platform::CommitResult commit = platform::CommitFile(
      file, temporary, cp437,
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  switch (commit.failedStep) {
    case platform::CommitStep::kWrite:
    case platform::CommitStep::kSync:
    case platform::CommitStep::kClose:
      err << Failure("write", shown, commit.code) << "\n";
      return false;
    case platform::CommitStep::kRename:
      err << Failure("rename " + shown + " to", target, commit.code) << "\n";
      return false;
    case platform::CommitStep::kDone:
    case platform::CommitStep::kSyncDirectory:  // the record is in place and whole
      return true;
  }
  return true;
}

}  // namespace

std::optional<std::string> ProgramFileName(const std::string& name, std::string_view what,
                                           std::ostream& err) {
  std::optional<std::string> cp437 = platform::Utf8ToCp437(name);
  if (!cp437) {
    err << "dorvane-cfg: cannot " << what << " " << name
        << ": the name holds a character that code page 437 does not have\n";
  }
  return cp437;
}

int BuildCommand(const std::string& tomlFile, const std::string& recordFile, std::ostream& err) {
  const std::optional<std::string> target = ProgramFileName(recordFile, "create", err);
  if (!target) {
    return kExitFile;
  }
  if (!TargetReplaceable(recordFile, *target, err)) {
    return kExitRefused;
  }
  std::optional<std::string> text = ReadWholeFile(tomlFile, err);
  if (!text) {
    return kExitFile;
  }
  config::TomlResult result = config::RecordFromToml(*text, tomlFile);
  for (const config::Problem& warning : result.warnings) {
    err << config::FormatProblem(tomlFile, warning) << " (warning)\n";
  }
  for (const config::Problem& error : result.errors) {
    err << config::FormatProblem(tomlFile, error) << "\n";
  }
  if (!result.errors.empty()) {
    err << "dorvane-cfg: " << tomlFile << " refused; " << recordFile << " not written\n";
    return kExitRefused;
  }
  // A record with a value cut to its field would work on other files than the TOML names.
  for (const config::Problem& tooLong : result.beyondRecord) {
    err << config::FormatProblem(tomlFile, tooLong) << "\n";
  }
  if (!result.beyondRecord.empty()) {
    err << "dorvane-cfg: " << recordFile << " not written: the binary record cannot hold "
        << tomlFile << "; dorvane reads it as it is (dorvane --config " << tomlFile << ")\n";
    return kExitRefused;
  }
  if (!WriteRecordFile(recordFile, *target, config::EncodeRecord(result.record), err)) {
    return kExitFile;
  }
  return kExitOk;
}

int DumpCommand(const std::string& recordFile, std::ostream& out, std::ostream& err) {
  std::optional<std::string> content = ReadWholeFile(recordFile, err);
  if (!content) {
    return kExitFile;
  }
  // The loop below reads as many bytes as a record has, so a shorter file must be turned away
  // first. Bytes after the record are ignored.
  if (content->size() < config::kRecordSize) {
    err << "dorvane-cfg: " << recordFile << " has " << content->size()
        << " bytes, fewer than the 7399 of a configuration record\n";
    return kExitRefused;
  }
  config::RecordBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // char may be signed; the cast keeps the bit pattern, so a stored 0x81 stays 0x81.
    bytes[i] = static_cast<std::uint8_t>((*content)[i]);
  }
  config::ConfigRecord record = config::DecodeRecord(bytes);
  // A count beyond its table is reported on `err`, but the dump still goes on to print the TOML
  // and returns kExitOk.
  if (record.SectionCount > config::kSectionCapacity ||
      record.ForwardCount > config::kForwardCapacity) {
    err << "dorvane-cfg: " << recordFile
        << ": SectionCount or ForwardCount runs past its table; dorvane refuses this record\n";
  }
  out << config::TomlFromRecord(record);
  return kExitOk;
}

int ExampleCommand(std::ostream& out) {
  out << ExampleToml();
  return kExitOk;
}

}  // namespace cfgtool
