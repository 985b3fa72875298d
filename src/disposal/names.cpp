#include "disposal/names.h"

#include <algorithm>

#include "driver/run.h"

namespace disposal {

std::string SectionPattern(const driver::Run& run) {
  return run.sectionDiffName + ".???";
}

std::string WeekPattern(const driver::Run& run) {
  const std::string& extension = run.nextExtension;
  const std::size_t tail = std::min<std::size_t>(extension.size(), 2);
  return run.sectionDiffName + ".?" + extension.substr(extension.size() - tail);
}

bool IsPreexisting(const driver::Run& run, std::string_view name) {
  return std::find(run.preexistingDiffs.begin(), run.preexistingDiffs.end(), name) !=
         run.preexistingDiffs.end();
}

}  // namespace disposal
