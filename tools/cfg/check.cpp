// SPDX-License-Identifier: GPL-2.0-or-later
// The check of a configuration.
#include "cfg/check.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "cfg/commands.h"
#include "config/load.h"
#include "config/record.h"
#include "config/toml.h"
#include "driver/compiler.h"
#include "forward/address.h"
#include "forward/downlinks.h"
#include "forward/forward.h"
#include "forward/netmail.h"
#include "locate/survey.h"
#include "locate/unpack.h"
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
    if (config::MovesUsedNodeDiffs(record)) {
      WritableDirectory("MoveDiffPath", record.MoveDiffPath);
    }
    if (Forwards()) {
      WritableDirectory("NetmailPath", record.NetmailPath);
    }
  }

  // Whether a run forwards at all. An owner address that does not parse stops every forward
  // too, but it is a problem of its own (Addresses): the rest is looked at as if it did.
  bool Forwards() const {
    const forward::ForwardRefusal refusal = forward::RefusalOf(record);
    return refusal == forward::ForwardRefusal::kNone ||
           refusal == forward::ForwardRefusal::kInvalidOwner;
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

  // `found` is the file a run would start for `program`, looked for along `searched`.
  void Runnable(std::string_view key, const std::string& program,
                const std::optional<std::string>& found, const std::string& searched) {
    if (!found) {
      Add(key, AsWritten(program) + " is not found along PATH (" + platform::Cp437ToUtf8(searched) +
                   ")");
    } else if (!platform::IsExecutable(*found)) {
      Add(key, AsWritten(*found) + " is not executable");
    }
  }

  // The entries in use, and each one's unpacker as the unpacking finds it.
  void Archivers(bool fromToml) {
    for (std::size_t k = 0; k < config::kArchiverCount; ++k) {
      if (!locate::ArchiverInUse(record, k)) {
        continue;
      }
      Runnable(Numbered("Archiver", k, "Name"), record.ArchiverName[k],
               locate::FindUnpacker(record, k, context.path), context.path.value_or(""));
      const std::string& signature = record.ArchiverSignature[k];
      if (!fromToml && !config::IsHexSignature(signature)) {
        Add(Numbered("Archiver", k, "Signature"),
            AsWritten(signature) + " is not hexadecimal with two upper-case digits per byte");
      }
    }
  }

  // The compiler is started as a run starts it: a command that names a program file directly,
  // any other through the command processor, which finds the command's first word along PATH
  // as a started program is found.
  void Compiler() {
    const std::vector<std::string> words = platform::SplitAtBlanks(record.CompilerCommand);
    if (words.empty()) {
      return;
    }
    const std::string searched = platform::ProgramSearchPath(context.path);
    Runnable("CompilerCommand", words.front(), platform::FindProgram(words.front(), searched),
             searched);
    const driver::CompilerLaunch launch =
        driver::ChooseCompilerLaunch(record.CompilerCommand, context.comspec);
    if (launch.throughCommandProcessor) {
      Runnable(context.comspec.empty() ? "CompilerCommand (command processor)"
                                       : "CompilerCommand (COMSPEC)",
               launch.program, platform::FindProgram(launch.program, searched), searched);
    }
  }

  // The text of the messages whose entries ask for it; without it they go out empty.
  void Template() {
    if (!Forwards()) {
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
    const std::optional<forward::FidoAddress> owner = forward::OwnerOf(record);
    if (!owner) {
      Add("OwnerAddress", AsWritten(record.OwnerAddress) + std::string(kForm));
    }
    for (std::size_t k = 0; k < record.ForwardCount; ++k) {
      if (!forward::DestinationOf(record.ForwardAddress[k],
                                  owner.value_or(forward::FidoAddress{}))) {
        Add(Numbered("Forward", k, "Address"),
            AsWritten(record.ForwardAddress[k]) + std::string(kForm));
      }
    }
  }

  // The attached file of each section an entry serves, as a forward would name it: a path that
  // cannot go out leaves every forward of the section unserved, and a path too long for a
  // stored message's subject stops it with "Error writing message.", and the run that finishes
  // it at each start after.
  void AttachedPaths() {
    if (!Forwards()) {
      return;
    }
    const std::size_t sections =
        std::min<std::size_t>(record.SectionCount, config::kSectionCapacity);
    for (unsigned section = 1; section <= sections; ++section) {
      bool forwarded = false;
      for (std::size_t entry = 0; entry < record.ForwardCount; ++entry) {
        forwarded = forwarded || forward::ServesSection(record, entry, section);
      }
      if (!forwarded) {
        continue;
      }
      const std::string name =
          forward::AttachedName(record, record.SectionNodeDiff[section - 1], "NNN");
      const std::string attached = AsWritten(platform::AbsolutePath(name)) +
                                   " would be the attached file of Section[" +
                                   std::to_string(section) + "] and ";
      const std::string key = record.MoveDiffPath.empty() ? "NodeDiffPath" : "MoveDiffPath";
      switch (forward::AttachRefusalOf(record, forward::SentPath(name))) {
        case forward::AttachRefusal::kNone:
          break;
        case forward::AttachRefusal::kUnsendable:
          Add(key, attached + "holds a control character, which no message can name");
          break;
        case forward::AttachRefusal::kLongerThanSubject:
          Add(key, attached + "is longer than the " + std::to_string(forward::kSubjectWidth) +
                       " characters a message's subject holds (shorten the path, or set "
                       "DirectOutbound)");
          break;
      }
    }
  }

  // The destinations of each section's forward as its current list lists them, as the run
  // warns of them after a NodeDiff: one the list does not list, or lists Down or Hold, gets
  // nothing it can read. A section without a readable current list is passed over.
  void Destinations() {
    const std::size_t sections =
        std::min<std::size_t>(record.SectionCount, config::kSectionCapacity);
    for (unsigned section = 1; section <= sections; ++section) {
      const locate::ListSurvey survey =
          locate::SurveyCurrentNodeList(record, record.SectionNodeList[section - 1]);
      std::vector<forward::DestinationStatus> destinations;
      if (survey.failure || !survey.unreadable.empty() ||
          forward::DestinationsIn(record, section, record.NodeListPath + survey.name,
                                  destinations) != platform::kIoOk) {
        continue;
      }
      for (const forward::DestinationStatus& destination : destinations) {
        if (destination.listing != forward::Listing::kListed) {
          Add(Numbered("Forward", static_cast<std::size_t>(destination.entry - 1), "Address"),
              forward::DestinationText(destination, survey.name));
        }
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
  checker.Destinations();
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
