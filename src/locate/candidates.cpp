/*
 * Lists the numeric extensions of a section's NodeList files, reads and judges the header of one
 * such file, and picks the newest from a set of dates. The functions share no state: a caller
 * carries each extension to ReadListHeader, the line it finds to JudgeListHeader, and the accepted
 * dates to NewestCandidate. Failures come back as a code or a message, and the caller decides what
 * follows.
 */
#include "locate/candidates.h"

#include "locate/discovery.h"
#include "platform/search.h"
#include "text/header.h"
#include "text/textfile.h"
#include "text/words.h"

namespace locate {

// Every file with a numeric extension takes part, however many there are: a sysop who keeps
// old lists collects more than 255 in five years, and the newest must still be found.
std::vector<std::string> CandidateExtensions(const std::string& directory,
                                             const std::string& sectionListName) {
  std::vector<std::string> extensions;
  for (const platform::FoundFile& entry :
       platform::FindFiles(directory + sectionListName + ".???")) {
    const std::size_t dot = entry.name.rfind('.');
    if (dot == std::string::npos) {
      continue;
    }
    std::string extension = entry.name.substr(dot + 1);
    if (text::WordNumber(extension)) {
      extensions.push_back(std::move(extension));
    }
  }
  return extensions;
}

ListHeader ReadListHeader(text::TextFile& file, const std::string& name) {
  ListHeader header;
  text::AssignText(file, name);
  // `operation` is set ahead of each step, so an early return names the step that failed. After
  // success it still holds the close text, and `code` alone tells the outcome.
  header.operation = "Open NodeList. Scan action.";
  if ((header.code = text::OpenTextRead(file)) != 0) {
    return header;
  }
  header.operation = "Read NodeList. Scan action.";
  if ((header.code = text::ReadLine(file, header.line)) != 0) {
    return header;
  }
  if (header.line == kCutMarker) {
    header.trimmed = true;
    for (int skipped = 0; skipped < 2; ++skipped) {
      if ((header.code = text::ReadLine(file, header.line)) != 0) {
        return header;
      }
    }
  }
  header.operation = "Close NodeList. Scan action.";
  header.code = text::CloseText(file);
  return header;
}

std::optional<ListCandidate> JudgeListHeader(const std::string& sectionListName,
                                             const std::string& extension, std::string_view header,
                                             bool withoutNetworkName, std::string& failure) {
  const std::string listName = sectionListName + "." + extension;
  const std::optional<text::HeaderDate> date = text::ReadHeaderDate(header, withoutNetworkName);
  if (!date) {
    failure = listName + " damaged.";
    return std::nullopt;
  }
  // Compared as text, zeros included: a header that says 5 does not fit the extension 005.
  if (date->dayWord != extension) {
    failure = listName + " have wrong file extension or damaged data.";
    return std::nullopt;
  }
  return ListCandidate{date->year, date->dayNumber};
}

std::size_t NewestCandidate(const std::vector<ListCandidate>& candidates) {
  std::size_t chosen = 0;
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const ListCandidate& c = candidates[i];
    const ListCandidate& best = candidates[chosen];
    // Year decides before day: 1995 day 3 beats 1994 day 360.
    if (c.year > best.year || (c.year == best.year && c.dayNumber > best.dayNumber)) {
      chosen = i;
    }
  }
  return chosen;
}

}  // namespace locate
