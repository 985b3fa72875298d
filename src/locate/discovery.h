#pragma once
// Current NodeList discovery: the newest NodeList of the section by the date in its header.
// Its rule for a list's header also decides whether a new list may take its name (turnover.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "report/report.h"
#include "text/textfile.h"

namespace state {
struct Run;
}

namespace locate {

// The cut marker, line 1 of a trimmed NodeList.
inline constexpr const char* kCutMarker =
    ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.";

// The header line a NodeList file announces: its line 1, or line 3 behind the cut marker of a
// trimmed list.
struct ListHeader {
  std::string line;
  bool trimmed = false;
};
// Reads the header of the file `name` through `file`, which is closed again; a failure stops
// the run with the scan's operation texts.
ListHeader ReadListHeader(report::Log& log, text::TextFile& file, const std::string& name);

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

// Finds, opens and (for a trimmed list) indexes the current NodeList of the section.
void FindCurrentNodeList(state::Run& run);

}  // namespace locate
