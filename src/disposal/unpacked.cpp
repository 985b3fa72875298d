#include "disposal/unpacked.h"

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/search.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"

namespace disposal {
namespace {

void DeleteUnpackedCopies(state::Run& run, const std::string& pattern) {
  for (const platform::FoundFile& found : platform::FindFiles(run.config.NodeDiffPath + pattern)) {
    if (state::IsPreexisting(run, found.name)) {
      continue;
    }
    const int result = platform::Erase(run.config.NodeDiffPath + found.name);
    if (result != platform::kIoOk && result != platform::kIoFileNotFound) {
      report::FatalError(run.log, "Can't delete unpacked NodeDiff.", 1);
    }
  }
}

}  // namespace

void DeleteUnpackedNodeDiffs(state::Run& run) {
  if (!run.diffUnpacked) {
    return;
  }
  constexpr std::string_view kText = "Deleting unpacked NodeDiff.";
  if (platform::CursorColumn() > 1) {
    platform::ConsoleEndLine();
  }
  platform::ConsoleLine(kText);
  report::LogLine(run.log, report::kMarkFileOperation, kText);
  // Every file of the section that was not there before its first pass came from an unpacker.
  // A file that is already gone counts as deleted. On a failure diffUnpacked stays set, so the
  // exit procedure tries once more.
  DeleteUnpackedCopies(run, state::SectionPattern(run));
  // A full list may arrive packed under the list's own name (ImportFullLists).
  if (run.importsFullLists) {
    DeleteUnpackedCopies(run, state::ArrivedListPattern(run));
  }
  run.diffUnpacked = false;
  run.unpackedArchives.clear();
}

}  // namespace disposal
