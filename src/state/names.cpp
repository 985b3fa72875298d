#include "state/names.h"

#include <algorithm>

#include "state/run.h"
#include "text/words.h"

namespace state {

std::string SectionPattern(const Run& run) {
  return run.sectionDiffName + ".???";
}

std::string WeekPattern(const Run& run) {
  return run.sectionDiffName + ".?" + std::string(text::LastTwoCharacters(run.nextExtension));
}

bool IsPreexisting(const Run& run, std::string_view name) {
  return std::find(run.preexistingDiffs.begin(), run.preexistingDiffs.end(), name) !=
         run.preexistingDiffs.end();
}

}  // namespace state
