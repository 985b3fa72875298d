// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/names.h"

#include <algorithm>

#include "platform/paths.h"
#include "state/run.h"
#include "text/words.h"

namespace state {

std::string SectionPattern(const Run& run) {
  return run.sectionDiffName + ".???";
}

std::string ArrivedListPattern(const Run& run) {
  return run.sectionListName + ".???";
}

std::string WeekPattern(const Run& run) {
  return run.sectionDiffName + ".?" + std::string(text::LastTwoCharacters(run.nextExtension));
}

bool HoldsName(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& held) {
    return platform::EqualIgnoringCase(held, name);
  });
}

bool IsPreexisting(const Run& run, std::string_view name) {
  return std::find(run.preexistingDiffs.begin(), run.preexistingDiffs.end(), name) !=
         run.preexistingDiffs.end();
}

}  // namespace state
