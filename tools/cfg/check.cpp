// SPDX-License-Identifier: GPL-2.0-or-later
// The check of a configuration.
#include "cfg/check.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "cfg/commands.h"
#include "config/load.h"
#include "config/toml.h"
#include "forward/address.h"
#include "forward/forward.h"
#include "forward/netmail.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/makedir.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "report/checkio.h"
#include "report/report.h"

namespace cfgtool {

namespace {

// A value as the sysop wrote it: UTF-8, in quotes, nothing escaped.
std::string AsWritten(std::string_view cp437) {
  return "\"" + platform::Cp437ToUtf8(cp437) + "\"";
}

std::string Numbered(std::string_view table, std::size_t index, std::string_view key) {
  return std::string(table) + "[" + std::to_string(index + 1) + "]." + std::string(key);
}

struct Checker {
  const config::ConfigRecord& record;
  const CheckContext& context;
  std::vector<std::string> problems;

  void Add(std::string_view key, std::string_view text) {
    problems.push_back(std::string(key) + ": " + std::string(text));
  }

  // A directory the run makes, changes and erases files in; empty is the current directory.
  void WritableDirectory(std::string_view key, const std::string& path) {
    const std::string directory = path.empty() ? "./" : path;
    if (!platform::DirectoryExists(directory)) {
      Add(key, AsWritten(directory) + " is no directory");
    } else if (const int error = platform::WriteAccessError(directory); error != 0) {
      Add(key,
          AsWritten(directory) + " is not writable (" + platform::SystemErrorText(error) + ")");
    }
  }

  void Directories() {
    if (record.SectionCount > 0) {
      WritableDirectory("NodeListPath", record.NodeListPath);
      WritableDirectory("NodeDiffPath", record.NodeDiffPath);
    }
    if (record.UseBusyFlag || record.MailerCount > 0) {
      WritableDirectory("FlagPath", record.FlagPath);
    }
    if (!record.DeleteNodeDiff && !record.MoveDiffPath.empty()) {
      WritableDirectory("MoveDiffPath", record.MoveDiffPath);
    }
    if (!record.DeleteNodeDiff && record.ForwardCount > 0) {
      WritableDirectory("NetmailPath", record.NetmailPath);
    }
  }

  // The log is appended to, or created in its directory.
  void Log() {
    if (!record.LogEnabled) {
      return;
    }
    const std::string name = report::CompleteLogName(record.LogFile, context.programDirectory);
    if (!platform::Exists(name)) {
      WritableDirectory("LogFile", platform::DirectoryPart(name));
    } else if (const int error = platform::WriteAccessError(name); error != 0) {
      Add("LogFile",
          AsWritten(name) + " is not writable (" + platform::SystemErrorText(error) + ")");
    }
  }

  // `found` is the file a run would start for `program`.
  void Runnable(std::string_view key, const std::string& program,
                const std::optional<std::string>& found) {
    if (!found) {
      Add(key, AsWritten(program) + " is not found along PATH (" +
                   platform::Cp437ToUtf8(context.path) + ")");
    } else if (!platform::IsExecutable(*found)) {
      Add(key, AsWritten(*found) + " is not executable");
    }
  }

  // An entry is used when it has a name and a signature; the unpacker is looked for as the
  // unpacking looks for it.
  void Archivers(bool fromToml) {
    for (std::size_t k = 0; k < config::kArchiverCount; ++k) {
      const std::string& name = record.ArchiverName[k];
      const std::string& signature = record.ArchiverSignature[k];
      if (name.empty() || signature.empty()) {
        continue;
      }
      Runnable(Numbered("Archiver", k, "Name"), name, platform::FindAlongPath(name, context.path));
      if (!fromToml && !config::IsHexSignature(signature)) {
        Add(Numbered("Archiver", k, "Signature"),
            AsWritten(signature) + " is not hexadecimal with two upper-case digits per byte");
      }
    }
  }

  // The compiler's program is the command's first word, found along PATH as the command
  // processor (or the direct start of a program file) finds it: a name with a directory as it
  // stands, any other in the directories of PATH.
  void Compiler() {
    const std::vector<std::string> words = platform::SplitAtBlanks(record.CompilerCommand);
    if (words.empty()) {
      return;
    }
    const std::string& program = words.front();
    const bool hasDirectory = program.find('/') != std::string::npos;
    Runnable("CompilerCommand", program,
             hasDirectory ? platform::FindAlongPath(program, "")
                          : platform::FindInDirectories(program, context.path));
    if (!context.comspec.empty()) {
      Runnable("CompilerCommand (COMSPEC)", context.comspec,
               platform::FindAlongPath(context.comspec, ""));
    }
  }

  // The text of the messages whose entries ask for it; without it they go out empty.
  void Template() {
    if (record.DeleteNodeDiff) {
      return;
    }
    bool wanted = false;
    for (std::size_t k = 0; k < record.ForwardCount; ++k) {
      wanted = wanted || record.ForwardSendTemplate[k];
    }
    if (!wanted) {
      return;
    }
    platform::File file;
    if (const int opened = platform::OpenRead(file, record.ForwardTemplate);
        opened != platform::kIoOk) {
      Add("ForwardTemplate", AsWritten(record.ForwardTemplate) + " cannot be read (" +
                                 platform::SystemErrorText(platform::LastIoFailure().error) + ")");
    }
  }

  void Addresses() {
    if (record.OwnerAddress.empty() && record.ForwardCount == 0) {
      return;
    }
    constexpr std::string_view kForm =
        " is not a FidoNet address (zone:net/node.point, each part 0 to 65535)";
    const std::optional<forward::FidoAddress> owner =
        forward::ParseAddress(record.OwnerAddress, 0, 0);
    if (!owner) {
      Add("OwnerAddress", AsWritten(record.OwnerAddress) + std::string(kForm));
    }
    for (std::size_t k = 0; k < record.ForwardCount; ++k) {
      // A destination takes the zone and net it leaves out from the system's own address.
      if (!forward::ParseAddress(record.ForwardAddress[k], owner ? owner->zone : 0,
                                 owner ? owner->net : 0)) {
        Add(Numbered("Forward", k, "Address"),
            AsWritten(record.ForwardAddress[k]) + std::string(kForm));
      }
    }
  }

  // A stored message names its attached file, the moved NodeDiff, in a subject of 72
  // characters; with a longer path every forward of the section stops with "Error writing
  // message.", and the run that finishes it at each start after.
  void AttachedPaths() {
    if (record.DeleteNodeDiff || record.DirectOutbound) {
      return;
    }
    const std::string& directory = forward::AttachedDirectory(record);
    const std::size_t sections =
        std::min<std::size_t>(record.SectionCount, config::kSectionCapacity);
    for (std::size_t k = 0; k < sections; ++k) {
      bool forwarded = false;
      for (std::size_t entry = 0; entry < record.ForwardCount; ++entry) {
        forwarded = forwarded || (record.ForwardSections[entry] & (1u << k)) != 0;
      }
      const std::string name = directory + record.SectionNodeDiff[k] + ".NNN";
      const std::string path = platform::AbsolutePath(name);
      if (forwarded && forward::SentPath(name).size() > forward::kSubjectWidth) {
        Add(record.MoveDiffPath.empty() ? "NodeDiffPath" : "MoveDiffPath",
            AsWritten(path) + " would be the attached file of Section[" + std::to_string(k + 1) +
                "] and is longer than the " + std::to_string(forward::kSubjectWidth) +
                " characters a message's subject holds (shorten the path, or set "
                "DirectOutbound)");
      }
    }
  }

  void Sections() {
    if (record.SectionCount == 0) {
      Add("SectionCount", "0: no section is worked on");
    }
    for (std::size_t k = 0; k < record.SectionCount; ++k) {
      if (record.SectionNodeList[k].empty()) {
        Add(Numbered("Section", k, "NodeList"), "empty");
      }
      if (record.SectionNodeDiff[k].empty()) {
        Add(Numbered("Section", k, "NodeDiff"), "empty");
      }
    }
  }
};

}  // namespace

std::vector<std::string> CheckRecord(const config::ConfigRecord& record,
                                     const CheckContext& context, bool fromToml) {
  Checker checker{record, context, {}};
  checker.Sections();
  checker.Directories();
  checker.Log();
  checker.Archivers(fromToml);
  checker.Compiler();
  checker.Template();
  checker.Addresses();
  checker.AttachedPaths();
  return checker.problems;
}

int CheckCommand(const std::string& file, const CheckContext& context, std::ostream& out,
                 std::ostream& err) {
  const std::optional<std::string> name = ProgramFileName(file, "open", err);
  if (!name) {
    return kExitFile;
  }
  const config::ConfigurationFile read = config::ReadConfigurationFile(*name);
  std::vector<std::string> lines;
  for (const config::Problem& problem : read.toml.errors) {
    lines.push_back(config::FormatProblem(file, problem));
  }
  for (const config::Problem& problem : read.toml.warnings) {
    lines.push_back(config::FormatProblem(file, problem));
  }
  switch (read.status) {
    case config::ReadStatus::kMissing:
    case config::ReadStatus::kCannotOpen:
      err << "dorvane-cfg: cannot open " << file << ": " << read.reason << "\n";
      return kExitFile;
    case config::ReadStatus::kIoError:
      err << "dorvane-cfg: cannot read " << file << ": " << report::IoMessage(read.ioCode) << "\n";
      return kExitFile;
    case config::ReadStatus::kCorrupt:
      if (lines.empty()) {
        lines.push_back(file + ": not a configuration record: shorter than " +
                        std::to_string(config::kRecordSize) +
                        " bytes, or SectionCount or ForwardCount beyond its table");
      }
      break;
    case config::ReadStatus::kRefused:
      break;
    case config::ReadStatus::kOk:
      for (const std::string& problem :
           CheckRecord(read.record, context, config::IsTomlName(file))) {
        lines.push_back(file + ": " + problem);
      }
      break;
  }
  for (const std::string& line : lines) {
    out << line << "\n";
  }
  if (lines.empty()) {
    out << file << ": no problems found\n";
    return kExitOk;
  }
  return kExitRefused;
}

}  // namespace cfgtool
