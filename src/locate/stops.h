// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The stops of discovery as values: what a run stops with when NodeListPath or the section's
// lists cannot be used, which the status report and dorvane-list name, lines and all, as the
// stop a run would come to.
#include <string>

#include "locate/discovery.h"
#include "report/report.h"

namespace locate {

// NodeListPath cannot take a new file; `error` (an errno value) says why: "Error in NodeList
// path." followed by the directory from the root and the reason.
report::FatalText NodeListPathStop(const std::string& nodeListPath, int error);
// No list of the section in NodeListPath: "Can't find a NodeList file." followed by where it
// was searched for and the names looked for.
report::FatalText NoNodeListStop(const std::string& nodeListPath,
                                 const std::string& sectionListName);
// A header that `verdict` refuses for the list `listName` (RefusalMessage).
report::FatalText HeaderStop(HeaderVerdict verdict, const std::string& listName);

}  // namespace locate
