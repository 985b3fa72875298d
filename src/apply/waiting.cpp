// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/waiting.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "apply/lookahead.h"
#include "apply/pairing.h"
#include "locate/unpack.h"
#include "platform/files.h"
#include "platform/search.h"
#include "state/names.h"
#include "state/run.h"
#include "text/header.h"
#include "text/words.h"

namespace apply {
namespace {

struct Position {
  std::uint16_t year = 0;
  std::uint16_t dayNumber = 0;

  bool operator==(const Position&) const = default;
};

// What a file's name and first line say about it.
struct Facts {
  std::string name;
  std::string extension;  // after the first ".", at most three characters
  bool plain = false;     // NAME.NNN
  bool letterNamed = false;
  bool recognised = false;   // letter-named and an archiver recognises it
  bool asNodeDiff = false;   // found as sectionDiffName.???
  bool arrivedList = false;  // found as sectionListName.???, a full list ImportFullLists takes
  bool fullList = false;     // plain, and its header announces its own day
  std::optional<std::string> firstLine;
  std::optional<Position> date;  // the date its first line names
};

Facts Gather(state::Run& run, const std::string& name, bool asNodeDiff) {
  Facts facts;
  facts.name = name;
  facts.asNodeDiff = asNodeDiff;
  facts.arrivedList = !asNodeDiff;
  facts.extension = DosExtension(name);
  facts.plain = IsDayExtension(facts.extension);
  facts.letterNamed = IsPackedExtension(name);
  facts.firstLine = text::ReadHeaderLine(run.config.NodeDiffPath + name);
  // Only a file that can be read is looked at for its signature, which stops nothing then.
  facts.recognised =
      facts.firstLine && facts.letterNamed && locate::RecognizingArchiver(run, name) != 0;
  if (facts.firstLine && !facts.recognised) {
    if (const std::optional<text::HeaderDate> date = text::ReadHeaderDate(*facts.firstLine, true)) {
      facts.date = Position{date->year, date->dayNumber};
      facts.fullList = facts.plain && date->dayWord == facts.extension;
    }
  }
  return facts;
}

// The section's files, the NodeDiffs' pattern first; a name found by both patterns once.
std::vector<Facts> GatherWaitingFiles(state::Run& run) {
  std::vector<Facts> files;
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::SectionPattern(run))) {
    files.push_back(Gather(run, found.name, true));
  }
  if (run.importsFullLists) {
    for (const platform::FoundFile& found :
         platform::FindFiles(run.config.NodeDiffPath + state::ArrivedListPattern(run))) {
      const auto same = std::find_if(files.begin(), files.end(),
                                     [&](const Facts& f) { return f.name == found.name; });
      if (same != files.end()) {
        same->arrivedList = true;
      } else {
        files.push_back(Gather(run, found.name, false));
      }
    }
  }
  const bool listDirectory = platform::SameFile(run.config.NodeDiffPath, run.config.NodeListPath);
  std::erase_if(files, [&](const Facts& f) {
    return (!f.plain && !f.letterNamed) || (listDirectory && f.fullList);
  });
  return files;
}

// The days after a list on which a NodeDiff for it is looked for, in the order they are tried.
std::vector<unsigned> DaysTried(const state::Run& run) {
  const unsigned weeks = run.config.PairByHeader ? kLookAheadWeeks : 1;
  std::vector<unsigned> days;
  for (unsigned week = 1; week <= weeks; ++week) {
    days.push_back(7 * week);
  }
  return days;
}

Position After(const Position& from, unsigned days) {
  const unsigned day = DayNumberAfter(from.year, from.dayNumber, days);
  const bool nextYear = day != from.dayNumber + days;
  return Position{static_cast<std::uint16_t>(from.year + (nextYear ? 1 : 0)),
                  static_cast<std::uint16_t>(day)};
}

bool SameDigits(const Facts& f, const std::string& extension) {
  return f.extension.size() == 3 &&
         text::LastTwoCharacters(f.extension) == text::LastTwoCharacters(extension);
}

struct Link {
  std::size_t file = 0;
  Position makes;       // the list it gives
  bool packed = false;  // an archive, taken to hold the day's NodeDiff
  bool imported = false;
};

using Match = std::function<bool(const Facts&)>;

// The file the pairing would take for the list at `from`, by the order of the days tried: on
// each day the plain NodeDiff, then (PairByHeader) a letter-named plain one, then an archive of
// the day, whose NodeDiff it is taken to be.
std::optional<Link> NextLink(const state::Run& run, const std::vector<Facts>& files,
                             const std::vector<bool>& used, const Position& from,
                             const Match& matches) {
  // A full list is no NodeDiff, and neither is what only the lists' pattern found.
  const auto find = [&](const Match& accept) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!used[i] && files[i].asNodeDiff && !files[i].fullList && accept(files[i])) {
        return i;
      }
    }
    return std::nullopt;
  };
  for (const unsigned days : DaysTried(run)) {
    const Position makes = After(from, days);
    const std::string extension = text::DayExtension(makes.dayNumber);
    if (const auto i = find(
            [&](const Facts& f) { return f.plain && f.extension == extension && matches(f); })) {
      return Link{*i, makes};
    }
    if (const auto i = find([&](const Facts& f) {
          return run.config.PairByHeader && f.letterNamed && !f.recognised &&
                 SameDigits(f, extension) && matches(f);
        })) {
      return Link{*i, makes};
    }
    if (const auto i =
            find([&](const Facts& f) { return f.recognised && SameDigits(f, extension); })) {
      return Link{*i, makes, true};
    }
  }
  return std::nullopt;
}

// With ImportFullLists, when no NodeDiff applies: the newest arrived full list newer than `from`.
std::optional<Link> ImportLink(const state::Run& run, const std::vector<Facts>& files,
                               const std::vector<bool>& used, const Position& from) {
  std::optional<Link> newest;
  for (std::size_t i = 0; run.importsFullLists && i < files.size(); ++i) {
    const Facts& f = files[i];
    if (used[i] || !f.arrivedList || !f.fullList) {
      continue;
    }
    const text::HeaderDate date{f.date->year, f.date->dayNumber, {}};
    const text::HeaderDate base{
        (newest ? newest->makes : from).year, (newest ? newest->makes : from).dayNumber, {}};
    if (text::IsEarlier(base, date)) {
      newest = Link{i, *f.date, false, true};
    }
  }
  return newest;
}

// True when the pairing looks at `f` for the list at `from` on one of `days`.
bool TriedOn(const state::Run& run, const Facts& f, const Position& from,
             const std::vector<unsigned>& days, bool letterNamedToo) {
  return std::any_of(days.begin(), days.end(), [&](unsigned d) {
    const std::string extension = text::DayExtension(After(from, d).dayNumber);
    return (f.plain && f.extension == extension) ||
           (letterNamedToo && run.config.PairByHeader && f.letterNamed && SameDigits(f, extension));
  });
}

// Why a file that no pass takes does not apply.
WaitingFile Unlinked(state::Run& run, const Facts& f) {
  WaitingFile waiting{f.name, WaitingState::kCannotApply, "", ""};
  if (f.recognised) {
    waiting.state = WaitingState::kPacked;
    return waiting;
  }
  if (!f.firstLine) {
    waiting.reason = "it cannot be read";
    return waiting;
  }
  if (f.letterNamed && !run.config.PairByHeader) {
    waiting.reason = NotAppliedText(NotApplied::kNoArchiver);
    return waiting;
  }
  const std::optional<NotApplied> why = WhyNotApplied(run, f.name);
  if (!why) {
    waiting.reason = "it cannot be read";
    return waiting;
  }
  waiting.reason = NotAppliedText(*why);
  const Position current{run.currentYear, run.currentDayNumber};
  if (*why == NotApplied::kOlder || (*why == NotApplied::kFullList && run.importsFullLists)) {
    waiting.state = WaitingState::kOld;
  } else if (*why == NotApplied::kOffWeek && TriedOn(run, f, current, DaysTried(run), true)) {
    waiting.reason = "another waiting NodeDiff comes before it";
  } else if (*why == NotApplied::kOffWeek && !run.config.PairByHeader) {
    std::vector<unsigned> weeksOn;
    for (unsigned week = 2; week <= kLookAheadWeeks; ++week) {
      weeksOn.push_back(7 * week);
    }
    if (TriedOn(run, f, current, weeksOn, false)) {
      waiting.reason =
          "its day is more than seven days after the current list's (PairByHeader "
          "would take it)";
    }
  }
  return waiting;
}

}  // namespace

std::vector<WaitingFile> ClassifyWaitingFiles(state::Run& run) {
  const std::vector<Facts> files = GatherWaitingFiles(run);
  std::vector<bool> used(files.size(), false);
  std::vector<std::optional<WaitingFile>> linked(files.size());

  Position at{run.currentYear, run.currentDayNumber};
  Match matches = [&](const Facts& f) { return f.firstLine == run.currentListLine; };
  std::string previous;
  for (std::size_t step = 0; step < files.size(); ++step) {
    std::optional<Link> link = NextLink(run, files, used, at, matches);
    if (!link) {
      link = ImportLink(run, files, used, at);
    }
    if (!link) {
      break;
    }
    used[link->file] = true;
    WaitingFile waiting{files[link->file].name, WaitingState::kAppliesNext, previous, ""};
    if (link->packed) {
      waiting.state = WaitingState::kPacked;
    } else if (link->imported) {
      waiting.state = WaitingState::kImported;
    } else if (step > 0) {
      waiting.state = WaitingState::kAppliesAfter;
    }
    linked[link->file] = waiting;
    previous = waiting.name;
    // Beyond the first, a NodeDiff is known by the date its first line names: the list it is
    // made for is not written yet.
    at = link->makes;
    matches = [at](const Facts& f) { return f.date == at; };
  }

  std::vector<WaitingFile> result;
  for (std::size_t i = 0; i < files.size(); ++i) {
    result.push_back(linked[i] ? *linked[i] : Unlinked(run, files[i]));
  }
  return result;
}

std::string_view WaitingStateName(WaitingState state) {
  switch (state) {
    case WaitingState::kAppliesNext:
      return "next";
    case WaitingState::kAppliesAfter:
      return "after";
    case WaitingState::kImported:
      return "import";
    case WaitingState::kPacked:
      return "packed";
    case WaitingState::kOld:
      return "old";
    case WaitingState::kCannotApply:
      return "blocked";
  }
  return "";
}

}  // namespace apply
