// SPDX-License-Identifier: GPL-2.0-or-later
#include "disposal/unpacked.h"

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/removals.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"

namespace disposal {
namespace {

void AddCopies(const state::Run& run, const std::string& pattern,
               std::vector<std::string>& copies) {
  for (const platform::FoundFile& found : platform::FindFiles(run.config.NodeDiffPath + pattern)) {
    if (!state::IsPreexisting(run, found.name)) {
      copies.push_back(found.name);
    }
  }
}

}  // namespace

std::vector<std::string> UnpackedCopies(const state::Run& run) {
  std::vector<std::string> copies;
  if (!run.diffUnpacked) {
    return copies;
  }
  // Every file of the section that was not there before its first pass came from an unpacker.
  AddCopies(run, state::SectionPattern(run), copies);
  // A full list may arrive packed under the list's own name (ImportFullLists).
  if (run.importsFullLists) {
    AddCopies(run, state::ArrivedListPattern(run), copies);
  }
  return copies;
}

void DeleteNamedCopies(state::Run& run, const std::vector<std::string>& names) {
  constexpr std::string_view kText = "Deleting unpacked NodeDiff.";
  if (platform::CursorColumn() > 1) {
    platform::ConsoleEndLine();
  }
  platform::ConsoleLine(kText);
  report::LogLine(run.log, report::kMarkFileOperation, kText);
  platform::Removals removals;
  for (const std::string& name : names) {
    const int result = platform::EraseNoted(removals, run.config.NodeDiffPath + name);
    if (result != platform::kIoOk && result != platform::kIoFileNotFound) {
      report::FatalError(run.log, "Can't delete unpacked NodeDiff.", report::kExitFailure);
    }
  }
  // A copy that came back would pass for a file that arrived.
  report::SyncRemovals(run.log, removals);
}

void DeleteUnpackedNodeDiffs(state::Run& run) {
  if (!run.diffUnpacked) {
    return;
  }
  // On a failure diffUnpacked stays set, so the exit procedure tries once more.
  DeleteNamedCopies(run, UnpackedCopies(run));
  run.diffUnpacked = false;
  run.unpackedArchives.clear();
  run.unpackedMembers.clear();
}

}  // namespace disposal
