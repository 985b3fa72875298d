// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate/survey.h"

#include <vector>

#include "config/record.h"
#include "locate/discovery.h"
#include "platform/files.h"
#include "platform/makedir.h"
#include "report/checkio.h"
#include "text/textfile.h"
#include "text/words.h"

namespace locate {
namespace {

// A run's probe fails on a directory that is missing or that it may not write: said without
// creating the probe file.
bool NodeListPathUsable(const std::string& path) {
  const std::string directory = path.empty() ? "./" : path;
  return platform::DirectoryExists(directory) && platform::WriteAccessError(directory) == 0;
}

ListSurvey Failed(std::string failure) {
  ListSurvey survey;
  survey.failure = std::move(failure);
  return survey;
}

}  // namespace

ListSurvey SurveyCurrentNodeList(const config::ConfigRecord& cfg,
                                 const std::string& sectionListName) {
  if (!NodeListPathUsable(cfg.NodeListPath)) {
    return Failed("Error in NodeList path. Check your configuration file.");
  }
  std::vector<HeaderJudgement> candidates;
  for (const std::string& extension : CandidateExtensions(cfg.NodeListPath, sectionListName)) {
    const std::string listName = sectionListName + "." + extension;
    text::TextFile file;
    const ListHeaderRead read = TryReadListHeader(file, cfg.NodeListPath + listName);
    if (read.code != 0) {
      return Failed(report::IoFailureText(read.code, read.operation));
    }
    const HeaderJudgement judgement = JudgeHeader(read.header.line, extension, cfg.PairByHeader);
    if (judgement.verdict != HeaderVerdict::kAccepted) {
      return Failed(RefusalMessage(judgement.verdict, listName));
    }
    candidates.push_back(judgement);
  }
  if (candidates.empty()) {
    return Failed("Can't find a NodeList file.");
  }
  const HeaderJudgement chosen = candidates[NewestCandidate(candidates)];
  ListSurvey survey;
  survey.name = sectionListName + "." + text::DayExtension(chosen.dayNumber);
  survey.year = chosen.year;
  survey.dayNumber = chosen.dayNumber;
  // The run opens the chosen list under the name built from its day number.
  text::TextFile file;
  const ListHeaderRead read = TryReadListHeader(file, cfg.NodeListPath + survey.name);
  if (read.code != 0) {
    return Failed(report::IoFailureText(read.code, "Open NodeList."));
  }
  survey.trimmed = read.header.trimmed;
  survey.header = read.header.line;
  return survey;
}

}  // namespace locate
