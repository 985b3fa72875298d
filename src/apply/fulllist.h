// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Full NodeLists that arrive in NodeDiffPath (ImportFullLists): for a network that publishes
// only full lists, or a system that missed weeks, the newest list that arrived, plain or
// packed, and is newer than the current one takes its place, verified and committed as a new
// list is, so that the NodeDiffs go on from it.
#include <optional>
#include <string>
#include <string_view>

namespace config {
struct ConfigRecord;
}
namespace state {
struct Run;
}

namespace apply {

// The warning "Full NodeList <name> not imported: <reason>" says why an arrived list with a
// wrong CRC is passed over; the status report reads the last run by it.
inline constexpr std::string_view kFullNodeList = "Full NodeList ";
inline constexpr std::string_view kNotImported = " not imported: ";

// Whether a run imports full lists: ImportFullLists, unless NodeDiffPath is NodeListPath
// itself, which holds no list that discovery does not already see, and where unpacked copies
// would lie among the lists.
bool ImportsFullLists(const config::ConfigRecord& cfg);

struct ImportedList {
  std::string listName;     // its name as it arrived, in NodeListPath too once imported
  std::string arrivedName;  // what arrived in NodeDiffPath: the list, or the packed file it
                            // came from; empty when that file is not known
};

// When no NodeDiff applies to the current list (open, as pairing leaves it) and
// run.importsFullLists: the section's packed files NAME.?NN that an archiver recognises are
// unpacked, and of the plain lists NAME.NNN in NodeDiffPath whose header announces their own
// day and a date after the current list's, the newest whose CRC is right (when CheckCrc) is
// the one to import. A list whose CRC is wrong raises a warning and is passed over for the
// rest of the run. Answers the list to import; nothing when there is none. Nothing but the
// unpacked copies has changed yet.
std::optional<ImportedList> ChooseFullList(state::Run& run);

// Imports the list ChooseFullList chose: it is copied into NodeListPath under its own name,
// through the durable commit and with its own time, and the current list is closed, and
// deleted with DeleteNodeList.
void ImportFullList(state::Run& run, const ImportedList& chosen);

}  // namespace apply
