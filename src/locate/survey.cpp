#include "locate/survey.h"

#include <optional>
#include <vector>

#include "config/record.h"
#include "locate/candidates.h"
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

// Reads a header and closes the file again whatever happened.
ListHeader ReadAndClose(const std::string& name) {
  text::TextFile file;
  ListHeader header = ReadListHeader(file, name);
  if (text::IsOpen(file)) {
    (void)text::CloseText(file);
  }
  return header;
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
  std::vector<ListCandidate> candidates;
  for (const std::string& extension : CandidateExtensions(cfg.NodeListPath, sectionListName)) {
    const ListHeader header = ReadAndClose(cfg.NodeListPath + sectionListName + "." + extension);
    if (header.code != 0) {
      return Failed(report::IoFailureText(header.code, header.operation));
    }
    std::string failure;
    const std::optional<ListCandidate> candidate =
        JudgeListHeader(sectionListName, extension, header.line, cfg.PairByHeader, failure);
    if (!candidate) {
      return Failed(failure);
    }
    candidates.push_back(*candidate);
  }
  if (candidates.empty()) {
    return Failed("Can't find a NodeList file.");
  }
  const ListCandidate chosen = candidates[NewestCandidate(candidates)];
  ListSurvey survey;
  survey.name = sectionListName + "." + text::DayExtension(chosen.dayNumber);
  survey.year = chosen.year;
  survey.dayNumber = chosen.dayNumber;
  // The run opens the chosen list under the name built from its day number.
  const ListHeader header = ReadAndClose(cfg.NodeListPath + survey.name);
  if (header.code != 0) {
    return Failed(report::IoFailureText(header.code, "Open NodeList."));
  }
  survey.trimmed = header.trimmed;
  survey.header = header.line;
  return survey;
}

}  // namespace locate
