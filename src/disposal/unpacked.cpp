#include "disposal/unpacked.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/search.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"

namespace disposal {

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
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::SectionPattern(run))) {
    if (state::IsPreexisting(run, found.name)) {
      continue;
    }
    const int result = platform::Erase(run.config.NodeDiffPath + found.name);
    if (result != platform::kIoOk && result != platform::kIoFileNotFound) {
      report::FatalError(run.log, "Can't delete unpacked NodeDiff.", 1);
    }
  }
  run.diffUnpacked = false;
}

}  // namespace disposal
