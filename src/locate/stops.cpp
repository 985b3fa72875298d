// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate/stops.h"

#include "platform/paths.h"
#include "report/checkio.h"
#include "report/exitcodes.h"

namespace locate {

// `error` is the system error of the failed probe, passed in by the caller; it supplies the reason
// in brackets after the directory.
report::FatalText NodeListPathStop(const std::string& nodeListPath, int error) {
  return {"Error in NodeList path. Check your configuration file.",
          {report::DirectoryLine(nodeListPath, error)},
          report::kExitFailure};
}

report::FatalText NoNodeListStop(const std::string& nodeListPath,
                                 const std::string& sectionListName) {
  // The path is shown in absolute form, so a relative one in the configuration still tells where
  // the search took place.
  return {"Can't find a NodeList file.",
          {"Searched: " + platform::AbsolutePath(nodeListPath) + " for " + sectionListName +
           ".NNN (NNN a day number)"},
          report::kExitFailure};
}

// Meant for refusing verdicts only, as RefusalMessage has no text for kAccepted.
report::FatalText HeaderStop(HeaderVerdict verdict, const std::string& listName) {
  return {RefusalMessage(verdict, listName), {}, report::kExitFailure};
}

}  // namespace locate
