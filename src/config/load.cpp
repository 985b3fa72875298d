// Loading the configuration record at start-up.
#include "config/load.h"

#include <optional>

#include "config/layout.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "report/checkio.h"
#include "report/report.h"

namespace config {

namespace {

constexpr std::string_view kDefaultFileName = "dorvane.cfg";

// The file named by the last /C (or /c) argument; empty when none names one, or when the last
// is "/C" alone.
std::string NamedFile(const std::vector<std::string>& arguments) {
  std::string name;
  for (const std::string& argument : arguments) {
    if (argument.size() >= 2 && argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c')) {
      name = argument.substr(2);
    }
  }
  return name;
}

// Counts beyond the tables would make the section loop and the forwarding read past their
// ends, so such a record is treated as corrupt.
bool CountsFitTables(const ConfigRecord& record) {
  return record.SectionCount <= kSectionCapacity && record.ForwardCount <= kForwardCapacity;
}

// Backslashes in configured names read as '/'. Program names, the compiler command (whose
// arguments may be switches), signatures and the sysop's and addressees' names are left alone.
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

void AddBackslash(std::string& path) {
  if (!path.empty() && !platform::EndsWithSeparator(path)) {
    path += platform::kSeparator;
  }
}

ConfigRecord LoadConfiguration(report::Log& log, const std::vector<std::string>& arguments,
                               std::string_view programDirectory) {
  std::string name = NamedFile(arguments);
  if (name.empty()) {
    name = std::string(programDirectory) + std::string(kDefaultFileName);
  }

  // A directory cannot be opened as the configuration file, whatever the system allows.
  platform::File file;
  if (!platform::IsRegularFile(name) || platform::OpenRead(file, name) != platform::kIoOk) {
    report::FatalError(log, "Configuration file not found.", 2);
  }

  RecordBytes bytes{};
  std::size_t total = 0;
  // Read takes the whole record unless the file ends first.
  int readResult = platform::Read(file, bytes.data(), bytes.size(), total);
  if (readResult != platform::kIoOk) {
    (void)platform::Close(file);
    report::CheckIo(log, readResult, "Read configuration.");
  }
  if (total < kRecordSize) {
    (void)platform::Close(file);
    report::FatalError(log, "Configuration file corrupt.", 100);
  }
  report::CheckIo(log, platform::Close(file), "Close configuration.");

  ConfigRecord record = DecodeRecord(bytes);
  if (!CountsFitTables(record)) {
    report::FatalError(log, "Configuration file corrupt.", 100);
  }
  NormalizePaths(record);
  return record;
}

}  // namespace config
