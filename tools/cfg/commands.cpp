// The commands of dorvane-cfg.
#include "cfg/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "cfg/toml_config.h"
#include "config/layout.h"
#include "platform/commit.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "report/checkio.h"

namespace cfgtool {

namespace {

// The configuration and the record are small; a text beyond this is not a configuration.
constexpr std::int64_t kLargestInput = 16 * 1024 * 1024;

std::string Failure(const std::string& what, const std::string& name, int code) {
  return "dorvane-cfg: cannot " + what + " " + name + ": " + report::IoMessage(code);
}

// File names are CP437 inside the program, as the record's are; the tool is given them, and
// shows them, in UTF-8.
std::optional<std::string> ProgramName(const std::string& name, const std::string& what,
                                       std::ostream& err) {
  std::optional<std::string> cp437 = platform::Utf8ToCp437(name);
  if (!cp437) {
    err << "dorvane-cfg: cannot " << what << " " << name
        << ": the name holds a character that code page 437 does not have\n";
  }
  return cp437;
}

// The whole content of `name`, or nullopt after reporting why it could not be read.
std::optional<std::string> ReadWholeFile(const std::string& name, std::ostream& err) {
  const std::optional<std::string> cp437 = ProgramName(name, "open", err);
  if (!cp437) {
    return std::nullopt;
  }
  platform::File file;
  int result = platform::OpenRead(file, *cp437);
  if (result != platform::kIoOk) {
    err << Failure("open", name, result) << "\n";
    return std::nullopt;
  }
  std::int64_t size = 0;
  result = platform::Size(file, size);
  if (result == platform::kIoOk && size > kLargestInput) {
    err << "dorvane-cfg: " << name << " is too large to be a configuration\n";
    (void)platform::Close(file);
    return std::nullopt;
  }
  std::string content(static_cast<std::size_t>(result == platform::kIoOk ? size : 0), '\0');
  std::size_t total = 0;
  if (result == platform::kIoOk) {
    result = platform::Read(file, content.data(), content.size(), total);
  }
  content.resize(total);
  int closed = platform::Close(file);
  if (result == platform::kIoOk) {
    result = closed;
  }
  if (result != platform::kIoOk) {
    err << Failure("read", name, result) << "\n";
    return std::nullopt;
  }
  return content;
}

// Creates a new file beside `target` that no other file has the name of.
int CreateBeside(const std::string& target, platform::File& file, std::string& name) {
  int result = platform::kIoAccessDenied;
  for (int attempt = 0; attempt < 100 && result == platform::kIoAccessDenied; ++attempt) {
    name = target + ".new" + (attempt == 0 ? "" : std::to_string(attempt));
    result = platform::CreateExclusive(file, name);
  }
  return result;
}

// Writes the record under a new name and renames it over `target` once it is on disk.
bool WriteRecordFile(const std::string& target, const config::RecordBytes& bytes,
                     std::ostream& err) {
  const std::optional<std::string> cp437 = ProgramName(target, "create", err);
  if (!cp437) {
    return false;
  }
  platform::File file;
  std::string temporary;
  const int created = CreateBeside(*cp437, file, temporary);
  const std::string shown = platform::Cp437ToUtf8(temporary);
  if (created != platform::kIoOk) {
    err << Failure("create", shown, created) << "\n";
    return false;
  }
  const platform::CommitResult commit = platform::CommitFile(
      file, temporary, *cp437,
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

int BuildCommand(const std::string& tomlFile, const std::string& recordFile, std::ostream& err) {
  std::optional<std::string> text = ReadWholeFile(tomlFile, err);
  if (!text) {
    return kExitFile;
  }
  TomlResult result = RecordFromToml(*text, tomlFile);
  for (const Problem& warning : result.warnings) {
    err << FormatProblem(tomlFile, warning) << " (warning)\n";
  }
  for (const Problem& error : result.errors) {
    err << FormatProblem(tomlFile, error) << "\n";
  }
  if (!result.errors.empty()) {
    err << "dorvane-cfg: " << tomlFile << " refused; " << recordFile << " not written\n";
    return kExitRefused;
  }
  if (!WriteRecordFile(recordFile, config::EncodeRecord(result.record), err)) {
    return kExitFile;
  }
  return kExitOk;
}

int DumpCommand(const std::string& recordFile, std::ostream& out, std::ostream& err) {
  std::optional<std::string> content = ReadWholeFile(recordFile, err);
  if (!content) {
    return kExitFile;
  }
  if (content->size() < config::kRecordSize) {
    err << "dorvane-cfg: " << recordFile << " has " << content->size()
        << " bytes, fewer than the 7399 of a configuration record\n";
    return kExitRefused;
  }
  config::RecordBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>((*content)[i]);
  }
  config::ConfigRecord record = config::DecodeRecord(bytes);
  if (record.SectionCount > config::kSectionCapacity ||
      record.ForwardCount > config::kForwardCapacity) {
    err << "dorvane-cfg: " << recordFile
        << ": SectionCount or ForwardCount runs past its table; dorvane refuses this record\n";
  }
  out << TomlFromRecord(record);
  return kExitOk;
}

int ExampleCommand(std::ostream& out) {
  out << ExampleToml();
  return kExitOk;
}

}  // namespace cfgtool
