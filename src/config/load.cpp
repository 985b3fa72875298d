// SPDX-License-Identifier: GPL-2.0-or-later
// Loading the configuration record at start-up.
#include "config/load.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/layout.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/makedir.h"
#include "platform/paths.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"

namespace config {

namespace {

constexpr std::string_view kDefaultFileName = "dorvane.cfg";
constexpr std::string_view kDefaultTomlName = "dorvane.toml";
constexpr std::string_view kNotFound = "Configuration file not found.";
constexpr std::string_view kCorrupt = "Configuration file corrupt.";
// The configuration is a few kilobytes; a text beyond this is not a configuration.
constexpr std::size_t kLargestText = 16 * 1024 * 1024;

// Counts beyond the tables would make the section loop and the forwarding read past their
// ends, so such a record is treated as corrupt.
bool CountsFitTables(const ConfigRecord& record) {
  return record.SectionCount <= kSectionCapacity && record.ForwardCount <= kForwardCapacity;
}

// Opens `name` for reading when it is a regular file; otherwise, or when the open fails, says
// whether it is missing or there but not to be opened, with the system's reason.
bool OpenConfiguration(platform::File& file, const std::string& name, ConfigurationFile& out) {
  // A directory on the way that this user may not search hides the file without its being
  // missing: that is said, and the search stops there as at a file that cannot be opened.
  if (const int error = platform::LookupError(name); error != 0) {
    out.status =
        error == ENOENT || error == ENOTDIR ? ReadStatus::kMissing : ReadStatus::kCannotOpen;
    out.reason = platform::SystemErrorText(error);
    return false;
  }
  out.status = ReadStatus::kCannotOpen;
  if (!platform::IsRegularFile(name)) {
    // A directory, a pipe or a device: opening a pipe would wait for a writer.
    out.reason = platform::SystemErrorText(platform::DirectoryExists(name) ? EISDIR : EINVAL);
    return false;
  }
  out.ioCode = platform::OpenRead(file, name);
  if (out.ioCode != platform::kIoOk) {
    out.reason = platform::SystemErrorText(platform::LastIoFailure().error);
    return false;
  }
  return true;
}

void ReadRecord(platform::File& file, ConfigurationFile& out) {
  RecordBytes bytes{};
  std::size_t total = 0;
  // Read takes the whole record unless the file ends first.
  const int readResult = platform::Read(file, bytes.data(), bytes.size(), total);
  if (readResult != platform::kIoOk) {
    out = {ReadStatus::kIoError, {}, {}, readResult, "Read configuration.", ""};
    return;
  }
  if (total < kRecordSize) {
    out.status = ReadStatus::kCorrupt;
    return;
  }
  if (const int closed = platform::Close(file); closed != platform::kIoOk) {
    out = {ReadStatus::kIoError, {}, {}, closed, "Close configuration.", ""};
    return;
  }
  out.record = DecodeRecord(bytes);
  out.status = CountsFitTables(out.record) ? ReadStatus::kOk : ReadStatus::kCorrupt;
}

// The whole text of an open file; `step` and the code say what failed.
WholeFile ReadOpenFile(platform::File& file) {
  WholeFile whole;
  whole.code = platform::ReadWhole(file, whole.content, kLargestText);
  if (whole.code == platform::kIoOk && whole.content.size() > kLargestText) {
    whole.tooLarge = true;
    whole.content.clear();
    return whole;
  }
  if (whole.code != platform::kIoOk) {
    whole.step = "read";
    return whole;
  }
  whole.code = platform::Close(file);
  whole.step = whole.code == platform::kIoOk ? "" : "close";
  return whole;
}

void ReadToml(platform::File& file, const std::string& name, ConfigurationFile& out) {
  WholeFile whole = ReadOpenFile(file);
  if (whole.tooLarge) {
    out.status = ReadStatus::kCorrupt;
    out.toml.errors.push_back({0, 0, "", "too large to be a configuration"});
    return;
  }
  if (whole.code != platform::kIoOk) {
    out.status = ReadStatus::kIoError;
    out.ioCode = whole.code;
    out.operation = whole.step == "read" ? "Read configuration." : "Close configuration.";
    return;
  }
  out.toml = RecordFromToml(whole.content, name);
  if (!out.toml.errors.empty()) {
    out.status = ReadStatus::kRefused;
    return;
  }
  out.record = out.toml.record;
  out.status = ReadStatus::kOk;
}

std::vector<std::string> ProblemLines(const std::string& name,
                                      const std::vector<Problem>& problems) {
  std::vector<std::string> lines;
  for (const Problem& problem : problems) {
    lines.push_back(FormatProblem(name, problem));
  }
  return lines;
}

}  // namespace

std::vector<std::string> DefaultPlaces(std::string_view programDirectory,
                                       std::string_view environmentValue,
                                       std::string_view systemDirectory,
                                       bool skipsSystemProgramDirectory) {
  std::vector<std::string> places;
  if (!skipsSystemProgramDirectory || !platform::IsSystemProgramDirectory(programDirectory)) {
    places.push_back(std::string(programDirectory) + std::string(kDefaultFileName));
  }
  if (!environmentValue.empty()) {
    places.emplace_back(environmentValue);
  } else {
    places.push_back(std::string(systemDirectory) + std::string(kDefaultTomlName));
    places.push_back(std::string(systemDirectory) + std::string(kDefaultFileName));
  }
  return places;
}

bool IsTomlName(std::string_view name) {
  constexpr std::string_view kExtension = ".toml";
  return name.size() > kExtension.size() &&
         platform::EqualIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

namespace {

// Appends one separator to a non-empty path that does not end in one.
void AddBackslash(std::string& path) {
  if (!path.empty() && !platform::EndsWithSeparator(path)) {
    path += platform::kSeparator;
  }
}

// Backslashes in configured names read as '/', and the directories end in a separator.
// Program names, the compiler command (whose arguments may be switches), signatures and the
// sysop's and addressees' names keep their backslashes.
void NormalizePaths(ConfigRecord& record) {
  for (std::string* name : {&record.NodeListPath, &record.NodeDiffPath, &record.NetmailPath,
                            &record.MoveDiffPath, &record.LogFile, &record.ForwardTemplate,
                            &record.FlagPath, &record.FreezeSemaphore, &record.FrozenPattern}) {
    *name = platform::NormalizeSeparators(*name);
  }
  // A 40-character directory keeps its separator beyond the field's capacity: the record is
  // never written back, and refusing the value would refuse a working directory.
  for (std::string* directory : {&record.NodeListPath, &record.NodeDiffPath, &record.NetmailPath,
                                 &record.MoveDiffPath, &record.FlagPath}) {
    AddBackslash(*directory);
  }
}

}  // namespace

// A section's names are base names: the run puts its directories and the extensions in front
// of and after them. A separator would lead the section's lists and NodeDiffs into another
// directory, where the move and the forward then miss them, and a wildcard would make the
// section's patterns take other programs' files for its own.
std::vector<Problem> SectionNameProblems(const ConfigRecord& record) {
  std::vector<Problem> problems;
  const std::size_t count = std::min<std::size_t>(record.SectionCount, kSectionCapacity);
  for (std::size_t k = 0; k < count; ++k) {
    for (const auto& [key, name] : {std::pair{"NodeList", &record.SectionNodeList[k]},
                                    std::pair{"NodeDiff", &record.SectionNodeDiff[k]}}) {
      if (name->find_first_of("/\\?*") != std::string::npos) {
        problems.push_back(
            {0, 0, "Section[" + std::to_string(k + 1) + "]." + key,
             "\"" + *name + "\" is no base name: it holds a separator or a wildcard"});
      }
    }
  }
  return problems;
}

namespace {

// A TOML text under a name that does not end in ".toml" is read as a record: a short one is
// corrupt, and a longer one would be taken for a record of whatever its bytes say. A record
// has NUL bytes (length bytes, numbers, empty fields), which TOML text never holds.
void RefuseTomlText(const std::string& name, ConfigurationFile& out) {
  if (out.status != ReadStatus::kOk && out.status != ReadStatus::kCorrupt) {
    return;
  }
  const WholeFile whole = ReadWholeFile(name);
  if (whole.code != platform::kIoOk || whole.tooLarge ||
      whole.content.find('\0') != std::string::npos || !ReadsAsToml(whole.content)) {
    return;
  }
  out.status = ReadStatus::kCorrupt;
  out.toml.errors.push_back(
      {0, 0, "", "holds TOML text, and only a name ending in .toml is read as TOML"});
}

}  // namespace

WholeFile ReadWholeFile(const std::string& name) {
  platform::File file;
  if (const int opened = platform::OpenRead(file, name); opened != platform::kIoOk) {
    WholeFile whole;
    whole.code = opened;
    whole.step = "open";
    return whole;
  }
  return ReadOpenFile(file);
}

ConfigurationFile ReadConfigurationFile(const std::string& name) {
  ConfigurationFile out;
  platform::File file;
  if (!OpenConfiguration(file, name, out)) {
    return out;
  }
  if (IsTomlName(name)) {
    ReadToml(file, name, out);
  } else {
    ReadRecord(file, out);
    RefuseTomlText(name, out);
  }
  if (out.status == ReadStatus::kOk) {
    out.toml.errors = SectionNameProblems(out.record);
    if (!out.toml.errors.empty()) {
      out.status = ReadStatus::kRefused;
      return out;
    }
    NormalizePaths(out.record);
  }
  return out;
}

ConfigRecord LoadConfiguration(report::Log& log, const std::vector<std::string>& places) {
  std::string tried;
  for (const std::string& name : places) {
    ConfigurationFile file = ReadConfigurationFile(name);
    // A file that cannot be read is no missing file, though the stop says so.
    const std::string_view there =
        file.status == ReadStatus::kCannotOpen ? "cannot be opened: " : "";
    tried +=
        (tried.empty() ? "Tried: " : ", ") + name + " (" + std::string(there) + file.reason + ")";
    switch (file.status) {
      case ReadStatus::kMissing:
        continue;
      case ReadStatus::kCannotOpen:
        break;
      case ReadStatus::kCorrupt:
      case ReadStatus::kRefused:
        report::FatalError(log, kCorrupt, report::kExitConfigCorrupt,
                           ProblemLines(name, file.toml.errors));
      case ReadStatus::kIoError:
        report::CheckIo(log, file.ioCode, file.operation);
        break;
      case ReadStatus::kOk:
        for (const std::string& warning : ProblemLines(name, file.toml.warnings)) {
          report::Warning(log, warning);
        }
        return file.record;
    }
    break;
  }
  report::FatalError(log, kNotFound, report::kExitConfigNotFound, {tried});
}

}  // namespace config
