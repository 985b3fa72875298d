// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Current NodeList discovery: the newest NodeList of the section by the date in its header.
// Its rule for a list's header also decides whether a new list may take its name (turnover.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "text/textfile.h"

namespace state {
struct Run;
}

namespace locate {

// The line that names the current list in the log (after it, the list's name); the status
// report reads the last run by it. Nine CP437 small middle dots (character 250) lead to the name.
inline constexpr std::string_view kCurrentNodeList =
    "Current NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA ";

// The cut marker, line 1 of a trimmed NodeList.
inline constexpr const char* kCutMarker =
    ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.";

// The header line a NodeList file announces: its line 1, or line 3 behind the cut marker of a
// trimmed list.
struct ListHeader {
  std::string line;
  bool trimmed = false;
};
// Reads the header of the file `name` through `file`, which is closed again, within the file's
// first kHeaderLookSize bytes (textfile.h); a failure stops the run with the scan's operation
// texts.
ListHeader ReadListHeader(report::Log& log, text::TextFile& file, const std::string& name);
// The same without the stop: a failed step answers its DOS code and its operation text, and
// leaves `file` closed.
struct ListHeaderRead {
  int code = 0;
  std::string_view operation;
  ListHeader header;
};
ListHeaderRead TryReadListHeader(text::TextFile& file, const std::string& name);

// The extensions of the files `sectionListName`.??? in `directory` that read as numbers, in the
// order of the search: the candidates for the current list (NODELIST.BAK, NODELIST.A12 and the
// outside index NODELIST.i84 are passed over).
std::vector<std::string> CandidateExtensions(const std::string& directory,
                                             const std::string& sectionListName);

// What discovery makes of a header for the list with `extension` (text::ReadHeaderDate, with
// `withoutNetworkName` as PairByHeader sets it): its year and day number must be numbers, and
// the day number's word must be the extension itself.
enum class HeaderVerdict { kAccepted, kDamaged, kWrongExtension };
struct HeaderJudgement {
  HeaderVerdict verdict = HeaderVerdict::kDamaged;
  std::uint16_t year = 0;
  std::uint16_t dayNumber = 0;
};
HeaderJudgement JudgeHeader(std::string_view header, std::string_view extension,
                            bool withoutNetworkName);
// The fatal message of a verdict that refuses the list named `listName` ("NODELIST.184").
std::string RefusalMessage(HeaderVerdict verdict, const std::string& listName);
// The index of the newest of accepted `judgements` by year, then day number; on a tie the
// earlier in the search stays. `judgements` must not be empty.
std::size_t NewestCandidate(const std::vector<HeaderJudgement>& judgements);

// Finds, opens and (for a trimmed list) indexes the current NodeList of the section.
void FindCurrentNodeList(state::Run& run);

}  // namespace locate
