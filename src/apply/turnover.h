// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// CRC verification and file turnover, the second half of an application: the CRC check, the
// index of a trimmed list, the new list committed under its final name, and the deletions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/commit.h"
#include "platform/removals.h"
#include "state/pendingformat.h"

namespace state {
struct Run;
}

namespace nodelist {
struct ListEdits;
}

namespace apply {

// A new list that discovery would refuse is kept for the sysop under its name with this suffix
// (NODELIST.052.rejected), which no search of NodeLists or NodeDiffs takes; the warning "New
// NodeList rejected: <refusal> Kept as NODELIST.052.rejected." says why; the status report reads
// both.
inline constexpr std::string_view kRejectedSuffix = ".rejected";
inline constexpr std::string_view kListRejected = "New NodeList rejected: ";
inline constexpr std::string_view kKeptAs = " Kept as ";

// Runs after the last command. `header` is the first line stored in the new list, the line
// the CRC verification reads back. A new list that discovery would refuse as the section's
// current list is kept as NAME.NNN.rejected with a warning, and nothing old is erased
// (run.newListRejected). With `edits` (LogChanges), what the application changed is logged once
// the new list is in place.
void FinishNodeDiff(state::Run& run, std::string_view header, nodelist::ListEdits* edits = nullptr);

// Stops on a failed commit of a new list: a step up to the close with `closeOperation`, the
// rename and the directory's sync with `renameOperation`.
void CheckCommit(state::Run& run, const platform::CommitResult& commit,
                 std::string_view closeOperation, std::string_view renameOperation);

// Erases the old list, the closed file of nodeListFile, and the outside index of a trimmed
// one, noting their directory in `removals`, and logs "Old NodeList deleted.".
void DeleteOldNodeList(state::Run& run, platform::Removals& removals);

// Whether `path` is a file the turnover to `newList` (a name in NodeListPath) makes: the new
// list or its outside index, which no erasure of a turnover may take.
bool MadeByTurnover(const state::Run& run, std::string_view newList, std::string_view path);

// For the run that finishes an interrupted one whose turnover happened: erases what the record
// says that turnover still owed (run.pending.erasures) and is still there, its directories
// synced, with the turnover's lines for what went. A name of the new list or its index is
// never erased: it is said with a warning.
void FinishTurnoverErasures(state::Run& run);

// The size of the file `path` and the CRC-16 of its bytes, as the pending record names the list
// a turnover makes; answers 0 or the DOS result code of a failed read.
[[nodiscard]] int ReadMadeList(const std::string& path, state::MadeList& made);

// The CRC a NodeList header announces: from two places after its first ':', at most five
// characters by the count rule, in its low 16 bits. Nothing when the header gives none.
std::optional<std::uint16_t> AnnouncedCrc(std::string_view header);

// The search pattern of the packed NodeDiff that `diffName` may have been unpacked from: the
// first character of the name's extension becomes '?' (a '.' in a directory is left alone).
std::string PackedNodeDiffPattern(std::string_view diffName);

}  // namespace apply
