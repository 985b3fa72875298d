// SPDX-License-Identifier: GPL-2.0-or-later
#include "choose/waiting.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "choose/order.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/search.h"
#include "state/names.h"
#include "state/run.h"
#include "text/filename.h"
#include "text/header.h"
#include "text/words.h"

namespace choose {
namespace {

// What a file's name and first line say about it.
struct Facts {
  FileFacts file;
  bool plain = false;          // NAME.NNN
  bool letterNamed = false;    // NAME.?NN
  bool asNodeDiff = false;     // found as sectionDiffName.???
  bool arrivedList = false;    // found as sectionListName.???, a full list ImportFullLists takes
  std::optional<Day> ownDay;   // a full list: its header announces its own day
  std::optional<Day> madeFor;  // the date its first line names, when it is no archive
};

Facts Gather(state::Run& run, const std::string& name, bool asNodeDiff) {
  Facts facts;
  facts.file = ReadFileFacts(run, name);
  facts.plain = text::IsDayExtension(text::ExtensionOf(name));
  facts.letterNamed = text::IsLetterNamed(name);
  facts.asNodeDiff = asNodeDiff;
  facts.arrivedList = !asNodeDiff;
  const bool rule = run.config.PairByHeader;
  if (facts.file.firstLine && !facts.file.archive) {
    if (const std::optional<text::HeaderDate> date =
            text::ReadHeaderDate(*facts.file.firstLine, rule)) {
      facts.madeFor = Day{date->year, date->dayNumber};
    }
    facts.ownDay = OwnDay(name, *facts.file.firstLine, rule);
  }
  return facts;
}

// The section's files, the NodeDiffs' pattern first; a name found by both patterns once.
std::vector<Facts> GatherWaitingFiles(state::Run& run, bool importsFullLists) {
  std::vector<Facts> files;
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::SectionPattern(run))) {
    files.push_back(Gather(run, found.name, true));
  }
  if (importsFullLists) {
    for (const platform::FoundFile& found :
         platform::FindFiles(run.config.NodeDiffPath + state::ArrivedListPattern(run))) {
      const auto same = std::find_if(files.begin(), files.end(),
                                     [&](const Facts& f) { return f.file.name == found.name; });
      if (same != files.end()) {
        same->arrivedList = true;
      } else {
        files.push_back(Gather(run, found.name, false));
      }
    }
  }
  const bool listDirectory = platform::SameFile(run.config.NodeDiffPath, run.config.NodeListPath);
  std::erase_if(files, [&](const Facts& f) {
    return (!f.plain && !f.letterNamed) || (listDirectory && f.ownDay);
  });
  return files;
}

struct Link {
  std::size_t file = 0;
  Day makes;            // the list it gives
  bool packed = false;  // an archive, taken to hold the day's NodeDiff
  bool imported = false;
};

using Match = std::function<bool(const Facts&)>;

// The NodeDiff files a pass for the next list may take: neither linked before, nor a full list,
// nor found only by the lists' pattern. `index` gives each one's place in `files`.
OrderInput NodeDiffsLeft(const state::Run& run, const std::vector<Facts>& files,
                         const std::vector<bool>& used, std::vector<std::size_t>& index) {
  OrderInput order{run.sectionDiffName, run.config.PairByHeader, {}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!used[i] && files[i].asNodeDiff && !files[i].ownDay) {
      order.files.push_back(DiffFile{files[i].file.name, files[i].file.archive, false});
      index.push_back(i);
    }
  }
  return order;
}

std::optional<std::size_t> Find(const OrderInput& order, const std::vector<std::size_t>& index,
                                const std::string& name) {
  for (std::size_t k = 0; k < order.files.size(); ++k) {
    if (platform::EqualIgnoringCase(order.files[k].name, name)) {
      return index[k];
    }
  }
  return std::nullopt;
}

// The file a pass would take for the list at `from`, in the pairing order: a NodeDiff whose
// first line `matches`, or an archive, whose NodeDiff it is taken to be.
std::optional<Link> NextLink(const state::Run& run, const std::vector<Facts>& files,
                             const std::vector<bool>& used, const Day& from, const Match& matches) {
  std::vector<std::size_t> index;
  const OrderInput order = NodeDiffsLeft(run, files, used, index);
  for (const Day& day : DaysTried(order.pairByHeader, from)) {
    for (const Candidate& candidate : CandidatesOn(order, day)) {
      const std::optional<std::size_t> i = Find(order, index, candidate.name);
      switch (candidate.step) {
        case Step::kPlain:
        case Step::kLetterNamed:
        case Step::kMember:
          if (i && matches(files[*i])) {
            return Link{*i, day};
          }
          break;
        case Step::kHeld:
          return Link{*i, day, true};
        case Step::kUnpack:
        case Step::kUnpacked:
          break;
      }
    }
  }
  return std::nullopt;
}

// With ImportFullLists, when no NodeDiff applies: the list a pass would import.
std::optional<Link> ImportLink(const std::vector<Facts>& files, const std::vector<bool>& used,
                               const Day& from) {
  std::vector<ArrivedList> lists;
  std::vector<std::size_t> index;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!used[i] && files[i].arrivedList) {
      lists.push_back({files[i].file.name, files[i].ownDay});
      index.push_back(i);
    }
  }
  const std::vector<std::string> newest = ListsToImport(lists, from);
  for (std::size_t k = 0; !newest.empty() && k < lists.size(); ++k) {
    if (lists[k].name == newest.front()) {
      return Link{index[k], *lists[k].ownDay, false, true};
    }
  }
  return std::nullopt;
}

// True when a pass for the list at `from` looks at `f` by its name, with or without
// `pairByHeader`.
bool IsTried(const state::Run& run, const Facts& f, const Day& from, bool pairByHeader) {
  const OrderInput order{run.sectionDiffName, pairByHeader, {{f.file.name, f.file.archive, false}}};
  for (const Day& day : DaysTried(pairByHeader, from)) {
    for (const Candidate& candidate : CandidatesOn(order, day)) {
      if ((candidate.step == Step::kPlain || candidate.step == Step::kLetterNamed) &&
          platform::EqualIgnoringCase(candidate.name, f.file.name)) {
        return true;
      }
    }
  }
  return false;
}

// Why a file that no pass takes does not apply.
WaitingFile Unlinked(const state::Run& run, const WaitingInput& input, const Facts& f) {
  WaitingFile waiting{f.file.name, WaitingState::kCannotApply, "", ""};
  const bool pairByHeader = run.config.PairByHeader;
  if (f.file.archive) {
    waiting.state = WaitingState::kPacked;
    return waiting;
  }
  if (!f.file.firstLine) {
    waiting.reason = "it cannot be read";
    return waiting;
  }
  if (f.letterNamed && !pairByHeader) {
    waiting.reason = NotAppliedText(NotApplied::kNoArchiver);
    return waiting;
  }
  const std::optional<NotApplied> why = WhyNotApplied(f.file, input.current, pairByHeader);
  if (!why) {
    waiting.reason = "it cannot be read";
    return waiting;
  }
  waiting.reason = NotAppliedText(*why);
  const Day& current = input.current.day;
  if (*why == NotApplied::kOlder || (*why == NotApplied::kFullList && input.importsFullLists)) {
    waiting.state = WaitingState::kOld;
  } else if (*why == NotApplied::kOffWeek && IsTried(run, f, current, pairByHeader)) {
    waiting.reason = "another waiting NodeDiff comes before it";
  } else if (*why == NotApplied::kOffWeek && !pairByHeader && IsTried(run, f, current, true)) {
    waiting.reason =
        "its day is more than seven days after the current list's (PairByHeader "
        "would take it)";
  }
  return waiting;
}

// What the last run found of a packed file (no NodeDiff in it applied) or of a full list (not
// imported), which the report does not look into.
const KnownRefusal* RefusedUnseen(const WaitingInput& input, const Facts& f) {
  for (const KnownRefusal& refusal : input.refusals) {
    if ((f.file.archive || (f.arrivedList && f.ownDay)) && refusal.list.empty() &&
        platform::EqualIgnoringCase(refusal.file, f.file.name)) {
      return &refusal;
    }
  }
  return nullptr;
}

// The rejection of the new list that the link from the current list makes.
const KnownRefusal* RejectedList(const state::Run& run, const WaitingInput& input, const Facts& f,
                                 const Link& link) {
  const std::string made = run.sectionListName + "." + text::DayExtension(link.makes.dayNumber);
  for (const KnownRefusal& refusal : input.refusals) {
    if (!refusal.list.empty() && platform::EqualIgnoringCase(refusal.list, made) &&
        (refusal.file.empty() || link.packed ||
         platform::EqualIgnoringCase(refusal.file, f.file.name))) {
      return &refusal;
    }
  }
  return nullptr;
}

WaitingFile Blocked(const Facts& f, const KnownRefusal& refusal) {
  return WaitingFile{f.file.name, WaitingState::kCannotApply, "", refusal.reason};
}

}  // namespace

std::vector<WaitingFile> ClassifyWaitingFiles(state::Run& run, const WaitingInput& input) {
  const std::vector<Facts> files = GatherWaitingFiles(run, input.importsFullLists);
  std::vector<bool> used(files.size(), false);
  std::vector<std::optional<WaitingFile>> linked(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const KnownRefusal* refusal = RefusedUnseen(input, files[i])) {
      used[i] = true;
      linked[i] = Blocked(files[i], *refusal);
    }
  }

  Day at = input.current.day;
  Match matches = [&](const Facts& f) { return f.file.firstLine == input.current.line; };
  std::string previous;
  for (std::size_t step = 0; step < files.size(); ++step) {
    std::optional<Link> link = NextLink(run, files, used, at, matches);
    if (!link && input.importsFullLists) {
      link = ImportLink(files, used, at);
    }
    if (!link) {
      break;
    }
    used[link->file] = true;
    if (const KnownRefusal* refusal =
            step == 0 ? RejectedList(run, input, files[link->file], *link) : nullptr) {
      linked[link->file] = Blocked(files[link->file], *refusal);
      break;
    }
    WaitingFile waiting{files[link->file].file.name, WaitingState::kAppliesNext, previous, ""};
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
    matches = [at](const Facts& f) { return f.madeFor == at; };
  }

  std::vector<WaitingFile> result;
  for (std::size_t i = 0; i < files.size(); ++i) {
    result.push_back(linked[i] ? *linked[i] : Unlinked(run, input, files[i]));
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

}  // namespace choose
