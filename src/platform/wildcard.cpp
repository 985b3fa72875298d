// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wildcard.h"

#include "platform/paths.h"

namespace platform {

namespace {

bool OnlyQuestionMarks(std::string_view text) {
  return text.find_first_not_of('?') == std::string_view::npos;
}

// One part (base name or extension) against one pattern part.
bool MatchesPart(std::string_view pattern, std::string_view name) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    if (c == '*') {
      return true;  // the rest of the part, whatever follows the star
    }
    if (n == name.size()) {
      // A run of '?' at the end of the pattern part also matches a shorter name part.
      return OnlyQuestionMarks(pattern.substr(p));
    }
    if (c != '?' && FoldCase(c) != FoldCase(name[n])) {
      return false;
    }
    ++n;
  }
  return n == name.size();
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  const std::size_t patternDot = pattern.rfind('.');
  if (patternDot == std::string_view::npos) {
    return MatchesPart(pattern, name);
  }
  const std::size_t nameDot = name.rfind('.');
  const std::string_view nameBase = name.substr(0, nameDot);
  const std::string_view nameExtension =
      nameDot == std::string_view::npos ? std::string_view() : name.substr(nameDot + 1);
  return MatchesPart(pattern.substr(0, patternDot), nameBase) &&
         MatchesPart(pattern.substr(patternDot + 1), nameExtension);
}

}  // namespace platform
