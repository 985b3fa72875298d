// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/names.h"

#include <algorithm>

#include "platform/paths.h"
#include "state/run.h"
#include "text/filename.h"
#include "text/words.h"

namespace state {

// Joins the run's base names and next extension into search patterns and file names, and compares
// names with them or with lists the caller holds.
std::string SectionPattern(const Run& run) {
  return run.sectionDiffName + ".???";
}

std::string ArrivedListPattern(const Run& run) {
  return run.sectionListName + ".???";
}

std::string WeekPattern(const Run& run) {
  return run.sectionDiffName + ".?" + std::string(text::LastTwoCharacters(run.nextExtension));
}

std::string WeekPlainName(const Run& run) {
  return run.sectionDiffName + "." + run.nextExtension;
}

bool IsFormOf(std::string_view name, std::string_view plainName) {
  const std::size_t extension = text::ExtensionOf(plainName).size();
  // Equal lengths keep the indexing below in range; a plain name without an extension has no first
  // character that could differ.
  if (extension == 0 || name.size() != plainName.size()) {
    return false;
  }
  const std::size_t first = plainName.size() - extension;  // the extension's first character
  // For NODEDIFF.052, first is 9: "NODEDIFF." and "52" must match, then A passes as no digit,
  // while 2 fails, being a digit other than 0.
  return platform::EqualIgnoringCase(name.substr(0, first), plainName.substr(0, first)) &&
         platform::EqualIgnoringCase(name.substr(first + 1), plainName.substr(first + 1)) &&
         (platform::FoldCase(name[first]) == platform::FoldCase(plainName[first]) ||
          !text::IsDigit(name[first]));
}

bool HoldsName(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& held) {
    return platform::EqualIgnoringCase(held, name);
  });
}

// Case counts here, unlike in HoldsName: nodediff.a52 is not found where the run holds
// NODEDIFF.A52.
bool IsPreexisting(const Run& run, std::string_view name) {
  return std::find(run.preexistingDiffs.begin(), run.preexistingDiffs.end(), name) !=
         run.preexistingDiffs.end();
}

}  // namespace state
