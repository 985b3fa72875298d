// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/fulllist.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "apply/crc.h"
#include "apply/pairing.h"
#include "apply/turnover.h"
#include "choose/order.h"
#include "config/record.h"
#include "locate/unpack.h"
#include "platform/commit.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "platform/removals.h"
#include "platform/search.h"
#include "platform/temporary.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/names.h"
#include "state/pending.h"
#include "state/run.h"
#include "text/buffers.h"
#include "text/filename.h"
#include "text/header.h"
#include "text/textfile.h"
#include "text/words.h"

namespace apply {

bool ImportsFullLists(const config::ConfigRecord& cfg) {
  return cfg.ImportFullLists && !platform::SameFile(cfg.NodeDiffPath, cfg.NodeListPath);
}
namespace {

// "·" is CP437 character 250: nine dots, as after "Current NodeList".
constexpr std::string_view kArrivedNodeList =
    "Arrived NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA ";
// The copy moves blocks of this size.
constexpr std::size_t kCopyBlock = 65536;

std::string ListPattern(const state::Run& run) {
  return run.config.NodeDiffPath + state::ArrivedListPattern(run);
}

// Every packed file of the list's name that arrived and that an archiver recognises, unpacked
// once while its copies are there.
void UnpackArrivedArchives(state::Run& run) {
  for (const platform::FoundFile& found : platform::FindFiles(ListPattern(run))) {
    if (text::IsLetterNamed(found.name) && state::IsPreexisting(run, found.name) &&
        !state::HoldsName(run.unpackedArchives, found.name) &&
        locate::RecognizingArchiver(run, found.name) != 0) {
      locate::UnpackNodeDiff(run, found.name);
    }
  }
}

// The plain lists in NodeDiffPath whose header announces their own day, read by the rule
// discovery reads them with, and a date after the current list's: newest first
// (choose::ListsToImport).
std::vector<std::string> NewerArrivedLists(const state::Run& run) {
  std::vector<choose::ArrivedList> lists;
  for (const platform::FoundFile& found : platform::FindFiles(ListPattern(run))) {
    if (!text::IsDayExtension(text::ExtensionOf(found.name)) ||
        state::HoldsName(run.rejectedFullLists, found.name)) {
      continue;
    }
    const std::optional<std::string> header =
        text::ReadHeaderLine(run.config.NodeDiffPath + found.name);
    if (header) {
      lists.push_back({found.name, choose::OwnDay(found.name, *header, run.config.PairByHeader)});
    }
  }
  return choose::ListsToImport(lists, choose::Day{run.currentYear, run.currentDayNumber});
}

// The CRC of the list's lines after its header, each with CR LF, as an application forms it.
std::uint16_t ListCrc(state::Run& run, const std::string& path, std::string& header) {
  text::TextFile file;
  text::AssignSizedBuffer(run.log, file, path,
                          "Not enough memory to allocate full size NodeList input buffer.");
  report::CheckIo(run.log, text::OpenTextRead(file), "Open arrived NodeList.");
  std::uint16_t crc = 0;
  int result = text::ReadLine(file, header);
  std::string scratch;
  while (result == platform::kIoOk && !text::TextEof(file)) {
    std::string_view line;
    result = text::ReadLineView(file, line, scratch);
    crc = CrcAddLine(crc, line);
  }
  (void)text::CloseText(file);
  text::ReleaseSizedBuffer(file);
  report::CheckIo(run.log, result, "Read arrived NodeList.");
  return crc;
}

// True when the list's CRC is as its header announces; otherwise a warning says why it is not
// imported.
bool CrcVerified(state::Run& run, const std::string& name) {
  std::string header;
  const std::uint16_t crc = ListCrc(run, run.config.NodeDiffPath + name, header);
  const std::optional<std::uint16_t> announced = AnnouncedCrc(header);
  if (announced && *announced == crc) {
    report::LogLine(run.log, report::kMarkProgress, "CRC Ok.");
    return true;
  }
  report::Warning(run.log, std::string(kFullNodeList) + name + std::string(kNotImported) +
                               (announced ? "calculated and real CRC differ."
                                          : "its header announces no CRC."));
  return false;
}

// Stops on a failed step of the copy, which is given up first: both files closed and the
// partial copy erased.
void CheckCopyStep(state::Run& run, int result, platform::File& in, platform::File& out,
                   const std::string& temporary, std::string_view operation) {
  if (result != platform::kIoOk) {
    (void)platform::Close(in);
    platform::AbandonFile(out, temporary);
    report::CheckIo(run.log, result, operation);
  }
}

// The arrived list is copied under a temporary name beside its final name and takes that name
// only once it is whole on disk, with the arrived file's time.
void CommitImportedList(state::Run& run, const std::string& source, const std::string& target) {
  platform::File in;
  report::CheckIo(run.log, platform::OpenRead(in, source), "Open arrived NodeList.");
  std::uint32_t time = 0;
  const bool timed = platform::GetFileTime(in, time) == platform::kIoOk;
  std::string temporary;
  platform::File out;
  CheckCopyStep(run, platform::CreateTemporary(out, target, kTemporarySuffix, temporary), in, out,
                temporary, "Create imported NodeList.");
  std::vector<char> block(kCopyBlock);
  for (;;) {
    std::size_t got = 0;
    CheckCopyStep(run, platform::Read(in, block.data(), block.size(), got), in, out, temporary,
                  "Read arrived NodeList.");
    if (got == 0) {
      break;
    }
    CheckCopyStep(run, platform::Write(out, block.data(), got), in, out, temporary,
                  "Write imported NodeList.");
  }
  (void)platform::Close(in);
  const platform::CommitResult commit =
      platform::CommitFile(out, temporary, target, {}, timed ? std::optional(time) : std::nullopt);
  CheckCommit(run, commit, "Close imported NodeList.", "Rename imported NodeList.");
}

// The packed file an unpacked list came from: one unpacked in this section whose extension
// ends in the list's two last digits (NAME.Z22 for NAME.122).
std::string ArchiveOf(const state::Run& run, const std::string& listName) {
  const std::string_view digits = text::LastTwoCharacters(text::ExtensionOf(listName));
  for (const std::string& archive : run.unpackedArchives) {
    if (text::IsLetterNamed(archive) &&
        platform::EqualIgnoringCase(text::BaseOf(archive), text::BaseOf(listName)) &&
        text::LastTwoCharacters(text::ExtensionOf(archive)) == digits) {
      return archive;
    }
  }
  return "";
}

// What arrived with the list: the list itself, or the packed file it was unpacked from.
ImportedList Chosen(const state::Run& run, const std::string& name) {
  return ImportedList{name, state::IsPreexisting(run, name) ? name : ArchiveOf(run, name)};
}

}  // namespace

std::optional<ImportedList> ChooseFullList(state::Run& run) {
  if (!run.importsFullLists) {
    return std::nullopt;
  }
  UnpackArrivedArchives(run);
  for (const std::string& name : NewerArrivedLists(run)) {
    platform::ConsoleLine("   " + std::string(kArrivedNodeList) + name);
    report::LogLine(run.log, report::kMarkFilesTaken, std::string(kArrivedNodeList) + name);
    if (run.config.CheckCrc && !CrcVerified(run, name)) {
      run.rejectedFullLists.push_back(name);
      continue;
    }
    return Chosen(run, name);
  }
  return std::nullopt;
}

void ImportFullList(state::Run& run, const ImportedList& chosen) {
  const std::string& name = chosen.listName;
  // A compiler that fails after the import, or is never reached, leaves the compile owed.
  if (config::CompilerConfigured(run.config)) {
    state::NoteImportedList(run, name);
  }
  CommitImportedList(run, run.config.NodeDiffPath + name, run.config.NodeListPath + name);

  report::CheckIo(run.log, text::CloseText(run.nodeListFile), "Close NodeList.");
  text::ReleaseSizedBuffer(run.nodeListFile);
  // A list a year newer under the name of the current one has replaced it already.
  if (run.config.DeleteNodeList &&
      !platform::EqualIgnoringCase(platform::NamePart(run.nodeListFile.name), name)) {
    platform::Removals removals;
    DeleteOldNodeList(run, removals);
    report::SyncRemovals(run.log, removals);
  }
  std::string text = std::string(kFullNodeList) + name + " imported";
  if (chosen.arrivedName != name && !chosen.arrivedName.empty()) {
    text += " from " + chosen.arrivedName;
  }
  text += ".";
  platform::ConsoleLine(text);
  report::LogLine(run.log, report::kMarkProgress, text);
  run.nodeListUpdated = true;
  run.appliedDiffs.push_back(name);
  if (!chosen.arrivedName.empty()) {
    run.appliedDiffs.push_back(chosen.arrivedName);
  }
}

}  // namespace apply
