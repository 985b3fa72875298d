// SPDX-License-Identifier: GPL-2.0-or-later
#include "status/refusals.h"

#include <string_view>

#include "apply/fulllist.h"
#include "apply/pairing.h"
#include "apply/turnover.h"
#include "apply/unapplied.h"
#include "config/record.h"
#include "locate/discovery.h"
#include "platform/paths.h"
#include "platform/search.h"
#include "report/report.h"

namespace status {
namespace {

// Collects the reasons why waiting files were refused before, so that they need not be tried again
// to be explained. LoggedRefusals walks the last run's events in order and remembers the current
// list and NodeDiff of the pass it is in, because a rejection line names neither. KnownRefusals
// then adds the rejected lists found on disk that no logged refusal covers. The log goes first
// since it knows the NodeDiff and the reason, while a kept file gives only a list name.
std::string WithoutFinalStop(std::string_view text) {
  if (!text.empty() && text.back() == '.') {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string RejectionReason(std::string_view refusal) {
  return "its new list was rejected: " + WithoutFinalStop(refusal);
}

// The log's lines of the last run: each pass names its current list and its NodeDiff before a
// rejection of the new list; the NodeDiffs and full lists left are named after the passes.
std::vector<choose::KnownRefusal> LoggedRefusals(const std::string& currentList,
                                                 const LastRun& lastRun) {
  std::vector<choose::KnownRefusal> refusals;
  std::string passList;
  std::string passDiff;
  for (const auto& [mark, text] : lastRun.events) {
    const std::string_view line = text;
    if (mark == report::kMarkFilesTaken && line.starts_with(locate::kCurrentNodeList)) {
      passList = line.substr(locate::kCurrentNodeList.size());
      // A new pass begins here; without the clear, a rejection could be blamed on the NodeDiff of
      // the pass before.
      passDiff.clear();
    } else if (mark == report::kMarkFilesTaken && line.starts_with(apply::kCurrentNodeDiff)) {
      passDiff = line.substr(apply::kCurrentNodeDiff.size());
    } else if (mark != report::kMarkWarning) {
      // From here on only warnings matter; the branches above must come first because their lines
      // carry another mark.
      continue;
    } else if (line.starts_with(apply::kListRejected)) {
      // "<refusal> Kept as NODELIST.052.rejected."
      const std::string_view rest = line.substr(apply::kListRejected.size());
      // The last match counts, in case the refusal text holds the same words. With no match the
      // list stays empty, fails the suffix test below and adds nothing.
      const std::size_t kept = rest.rfind(apply::kKeptAs);
      std::string list = WithoutFinalStop(
          kept == std::string_view::npos ? "" : rest.substr(kept + apply::kKeptAs.size()));
      // The log covers every section, so a rejection counts only if its pass started from this
      // section's current list. With NODELIST.045 current and NODEDIFF.052 taken,
      // "NODELIST.052.rejected" gives the NodeDiff NODEDIFF.052 and the list NODELIST.052.
      if (list.ends_with(apply::kRejectedSuffix) &&
          platform::EqualIgnoringCase(passList, currentList)) {
        list.resize(list.size() - apply::kRejectedSuffix.size());
        refusals.push_back({passDiff, list, RejectionReason(rest.substr(0, kept))});
      }
    } else if (const std::size_t at = line.find(apply::kNotApplied); at != std::string::npos) {
      // The file's name is all that stands before the phrase. No list is known here, and the pass
      // is not compared with the current list.
      refusals.push_back({std::string(line.substr(0, at)), "",
                          WithoutFinalStop(line.substr(at + apply::kNotApplied.size()))});
    } else if (line.starts_with(apply::kFullNodeList)) {
      const std::string_view rest = line.substr(apply::kFullNodeList.size());
      if (const std::size_t cut = rest.find(apply::kNotImported); cut != std::string::npos) {
        refusals.push_back({std::string(rest.substr(0, cut)), "",
                            "it was not imported: " +
                                WithoutFinalStop(rest.substr(cut + apply::kNotImported.size()))});
      }
    }
  }
  return refusals;
}

}  // namespace

std::vector<choose::KnownRefusal> KnownRefusals(const config::ConfigRecord& cfg,
                                                const std::string& sectionListName,
                                                const std::string& currentList,
                                                const std::optional<LastRun>& lastRun) {
  std::vector<choose::KnownRefusal> refusals;
  if (lastRun) {
    refusals = LoggedRefusals(currentList, *lastRun);
  }
  // NodeListPath is joined as it stands, so it has to bring its own trailing separator.
  for (const platform::FoundFile& found : platform::FindFiles(
           cfg.NodeListPath + sectionListName + ".???" + std::string(apply::kRejectedSuffix))) {
    const std::string list =
        found.name.substr(0, found.name.size() - apply::kRejectedSuffix.size());
    bool logged = false;
    // Entries added by this loop are searched too, so two kept files whose names differ only in
    // case give one refusal.
    for (const choose::KnownRefusal& refusal : refusals) {
      logged = logged || platform::EqualIgnoringCase(refusal.list, list);
    }
    if (!logged) {
      refusals.push_back({"", list, "its new list was rejected before: kept as " + found.name});
    }
  }
  return refusals;
}

}  // namespace status
