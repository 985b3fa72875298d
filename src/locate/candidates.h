#pragma once
// The rules by which a NodeList file takes part in the choice of the current list: which files
// are candidates, the header each announces itself by, what that header must say, and which
// candidate is the newest. Discovery stops a run on the first failure; the status report
// (survey.h) only names it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {
struct TextFile;
}

namespace locate {

// The extensions of the files NAME.??? in `directory` that read as numbers, in the order of the
// search (NODELIST.BAK, NODELIST.A12 and an outside index NODELIST.i84 are passed over).
std::vector<std::string> CandidateExtensions(const std::string& directory,
                                             const std::string& sectionListName);

// The header line of a NodeList file: line 1, or line 3 behind the cut marker of a trimmed
// list. A failed step leaves `code` (its DOS result) and `operation` (its text) set and the
// file as it stands.
struct ListHeader {
  int code = 0;
  std::string_view operation;
  std::string line;
  bool trimmed = false;
};
ListHeader ReadListHeader(text::TextFile& file, const std::string& name);

struct ListCandidate {
  std::uint16_t year = 0;
  std::uint16_t dayNumber = 0;
};

// What the header of NAME.EXTENSION says: its date, or nothing when a run must stop on it, with
// the message in `failure` ("NAME.EXT damaged.", "... have wrong file extension or damaged
// data."). With `withoutNetworkName` a header that lacks the network's name is read too.
std::optional<ListCandidate> JudgeListHeader(const std::string& sectionListName,
                                             const std::string& extension, std::string_view header,
                                             bool withoutNetworkName, std::string& failure);

// The index of the newest candidate by year, then day number; on a tie the earlier in the
// search stays. `candidates` must not be empty.
std::size_t NewestCandidate(const std::vector<ListCandidate>& candidates);

}  // namespace locate
