/*
 * Builds the wildcard names that pick out a section's diff files, and looks a name up, case and
 * all, in the run's list of files already present.
 */
#include "disposal/names.h"

#include <algorithm>

#include "driver/run.h"
#include "text/words.h"

namespace disposal {

std::string SectionPattern(const driver::Run& run) {
  return run.sectionDiffName + ".???";
}

std::string WeekPattern(const driver::Run& run) {
  // With NODEDIFF and 052 this gives NODEDIFF.?52, which fits both .052 and .A52.
  return run.sectionDiffName + ".?" + std::string(text::LastTwoCharacters(run.nextExtension));
}

bool IsPreexisting(const driver::Run& run, std::string_view name) {
  return std::find(run.preexistingDiffs.begin(), run.preexistingDiffs.end(), name) !=
         run.preexistingDiffs.end();
}

}  // namespace disposal
