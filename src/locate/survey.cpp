// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate/survey.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "config/record.h"
#include "index/index.h"
#include "locate/discovery.h"
#include "locate/stops.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/makedir.h"
#include "report/checkio.h"
#include "state/ranges.h"
#include "text/textfile.h"
#include "text/words.h"

namespace locate {
namespace {

ListSurvey Failed(report::FatalText failure) {
  ListSurvey survey;
  survey.failure = std::move(failure);
  return survey;
}

// The errno a run's probe of `directory` would fail with, by looking only: the reason it is no
// directory, or EROFS on a file system mounted read-only, where no user may write; 0 otherwise.
int ProbeError(const std::string& directory) {
  if (!platform::DirectoryExists(directory)) {
    const int error = platform::LookupError(directory);
    return error != 0 ? error : ENOTDIR;
  }
  return platform::OnReadOnlyFileSystem(directory) ? EROFS : 0;
}

ListSurvey Unreadable(const std::string& path, int error) {
  ListSurvey survey;
  survey.unreadable = path + " (" + platform::SystemErrorText(error) + ")";
  return survey;
}

// A list this process may not read, which the run's user may.
bool DeniedHere(const ListHeaderRead& read) {
  return read.code == platform::kIoAccessDenied;
}

}  // namespace

ListSurvey SurveyCurrentNodeList(const config::ConfigRecord& cfg,
                                 const std::string& sectionListName) {
  // A run's probe fails on a directory that is missing or that no one may write. One this
  // process may not look into says nothing of the run's user.
  const std::string directory = cfg.NodeListPath.empty() ? "./" : cfg.NodeListPath;
  if (const int error = ProbeError(directory); error == EACCES) {
    return Unreadable(directory, error);
  } else if (error != 0) {
    return Failed(NodeListPathStop(cfg.NodeListPath, error));
  }
  if (const int error = platform::ReadAccessError(directory); error != 0) {
    return Unreadable(directory, error);
  }
  std::vector<HeaderJudgement> candidates;
  for (const std::string& extension : CandidateExtensions(cfg.NodeListPath, sectionListName)) {
    const std::string listName = sectionListName + "." + extension;
    text::TextFile file;
    const ListHeaderRead read = TryReadListHeader(file, cfg.NodeListPath + listName);
    if (DeniedHere(read)) {
      return Unreadable(cfg.NodeListPath + listName, platform::LastIoFailure().error);
    }
    if (read.code != platform::kIoOk) {
      return Failed(report::IoFailure(read.code, read.operation));
    }
    const HeaderJudgement judgement = JudgeHeader(read.header.line, extension, cfg.PairByHeader);
    if (judgement.verdict != HeaderVerdict::kAccepted) {
      return Failed(HeaderStop(judgement.verdict, listName));
    }
    candidates.push_back(judgement);
  }
  if (candidates.empty()) {
    return Failed(NoNodeListStop(cfg.NodeListPath, sectionListName));
  }
  const HeaderJudgement chosen = candidates[NewestCandidate(candidates)];
  ListSurvey survey;
  survey.name = sectionListName + "." + text::DayExtension(chosen.dayNumber);
  survey.year = chosen.year;
  survey.dayNumber = chosen.dayNumber;
  // The run opens the chosen list under the name built from its day number.
  text::TextFile file;
  const ListHeaderRead read = TryReadListHeader(file, cfg.NodeListPath + survey.name);
  if (DeniedHere(read)) {
    return Unreadable(cfg.NodeListPath + survey.name, platform::LastIoFailure().error);
  }
  if (read.code != platform::kIoOk) {
    return Failed(report::IoFailure(read.code, "Open NodeList."));
  }
  survey.trimmed = read.header.trimmed;
  survey.header = read.header.line;
  if (survey.trimmed) {
    // The run reads a trimmed list's index before its first pass, and stops on one it cannot use.
    const std::string outside = nodeindex::OutsideIndexName(cfg.NodeListPath, sectionListName,
                                                            text::DayExtension(chosen.dayNumber));
    if (platform::IsRegularFile(outside)) {
      if (const int error = platform::ReadAccessError(outside); error != 0) {
        return Unreadable(outside, error);
      }
    }
    state::RangeTables tables;
    if (std::optional<report::FatalText> stop =
            nodeindex::ReadIndex(cfg.NodeListPath + survey.name, outside, tables)) {
      return Failed(std::move(*stop));
    }
  }
  return survey;
}

}  // namespace locate
