// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The files waiting in NodeDiffPath for a section and what the next run would do with each,
// told without touching them: nothing is unpacked, opened for a pass, moved or created. The
// order in which they would be taken is the pass's (order.h), and the reason a file does not
// apply is the one the log gives (reasons.h).
#include <string>
#include <string_view>
#include <vector>

#include "choose/reasons.h"

namespace state {
struct Run;
}

namespace choose {

enum class WaitingState {
  kAppliesNext,   // the next pass takes it
  kAppliesAfter,  // its first line names the day of the list that `after` gives
  kImported,      // a newer full NodeList, imported when no NodeDiff applies (ImportFullLists)
  kPacked,        // an archive an archiver recognises: what it holds is not known unpacked
  kOld,           // the current list is past it; `reason` says how
  kCannotApply,   // no run applies it as things stand; `reason` says why
};

struct WaitingFile {
  std::string name;  // as the search found it
  WaitingState state = WaitingState::kCannotApply;
  std::string after;   // the waiting file it follows, for kAppliesAfter (and a later import)
  std::string reason;  // for kOld and kCannotApply
};

// What the last run found out about a waiting file that the report cannot tell by itself.
struct KnownRefusal {
  // With `list` empty: the packed file `file`, whose NodeDiff did not apply, or the full list
  // `file`, which was not imported; no pass takes it.
  // Otherwise: the NodeDiff `file` (any, when empty; for a packed file, what it held) made the
  // new list `list` (NODELIST.052), which was rejected: the section stops there.
  std::string file;
  std::string list;
  std::string reason;
};

struct WaitingInput {
  CurrentList current;
  bool importsFullLists = false;  // ImportsFullLists (apply/fulllist.h)
  std::vector<KnownRefusal> refusals;
};

// The section's NodeDiff files (sectionDiffName.???) in NodeDiffPath, plain or letter-named,
// and with importsFullLists its arrived full lists (sectionListName.???), in the order of the
// search, for the list `input.current`. `run` gives the configuration and the section's names.
// A packed file is taken to hold the NodeDiff its name says, so the files after it are judged
// as following it, unless `input.refusals` says otherwise; the NodeDiff for the current list
// whose new list was rejected cannot apply, and nothing after it follows. When NodeDiffPath is
// NodeListPath its full lists are the section's lists themselves and are passed over.
std::vector<WaitingFile> ClassifyWaitingFiles(state::Run& run, const WaitingInput& input);

// "next", "after", "import", "packed", "old", "blocked": the state's name in the status report.
std::string_view WaitingStateName(WaitingState state);

}  // namespace choose
