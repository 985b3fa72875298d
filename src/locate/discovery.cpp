#include "locate/discovery.h"

#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"
#include "locate/candidates.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/run.h"
#include "text/buffers.h"
#include "text/header.h"
#include "text/textfile.h"
#include "text/words.h"

namespace locate {
namespace {

// The leader between label and name is nine CP437 small middle dots (character 250).
constexpr std::string_view kCurrentListLabel =
    "Current NodeList \xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa\xfa ";

// The directory must take a new file: the new NodeList is written there.
void ProbeNodeListPath(state::Run& run) {
  text::TextFile& probe = run.nodeListFile;
  text::AssignText(probe, run.config.NodeListPath + "nodelist.chk");
  if (text::CreateText(probe) != 0) {
    report::FatalError(run.log, "Error in NodeList path. Check your configuration file.", 1);
  }
  (void)text::CloseText(probe);
  (void)platform::Erase(probe.name);
}

ListCandidate JudgeCandidate(state::Run& run, const std::string& extension) {
  const ListHeader header = ReadListHeader(
      run.nodeListFile, run.config.NodeListPath + run.sectionListName + "." + extension);
  report::CheckIo(run.log, header.code, header.operation);
  // Words 8 and 12; with PairByHeader also a header without the network's name.
  std::string failure;
  const std::optional<ListCandidate> candidate = JudgeListHeader(
      run.sectionListName, extension, header.line, run.config.PairByHeader, failure);
  if (!candidate) {
    report::FatalError(run.log, failure, 1);
  }
  return *candidate;
}

std::vector<ListCandidate> ScanCandidates(state::Run& run) {
  std::vector<ListCandidate> candidates;
  for (const std::string& extension :
       CandidateExtensions(run.config.NodeListPath, run.sectionListName)) {
    candidates.push_back(JudgeCandidate(run, extension));
  }
  return candidates;
}

void OpenCurrentList(state::Run& run) {
  text::TextFile& file = run.nodeListFile;
  text::AssignSizedBuffer(
      run.log, file, run.config.NodeListPath + run.sectionListName + "." + run.currentExtension,
      "Not enough memory to allocate full size NodeList input buffer.");
  report::CheckIo(run.log, text::OpenTextRead(file), "Open NodeList.");
}

void ReportCurrentList(state::Run& run) {
  const std::string name = run.sectionListName + "." + run.currentExtension;
  platform::ConsoleLine("   " + std::string(kCurrentListLabel) + name);
  report::LogLine(run.log, report::kMarkFilesTaken, std::string(kCurrentListLabel) + name);
}

// Leaves the file at line 3 of a trimmed list (its full list's header), at line 1 otherwise.
void DetectTrimmedList(state::Run& run) {
  text::TextFile& file = run.nodeListFile;
  std::string line;
  report::CheckIo(run.log, text::ReadLine(file, line), "Read NodeList. Check cutted action.");
  run.trimmedList = line == kCutMarker;
  if (run.trimmedList) {
    report::CheckIo(run.log, text::ReadLine(file, line), "Skip Cutted NodeList header.");
    return;
  }
  report::CheckIo(run.log, text::CloseText(file), "Close NodeList after Check cutted.");
  report::CheckIo(run.log, text::OpenTextRead(file), "Reopen NodeList after Check cutted.");
}

}  // namespace

void FindCurrentNodeList(state::Run& run) {
  ProbeNodeListPath(run);
  const std::vector<ListCandidate> candidates = ScanCandidates(run);
  if (candidates.empty()) {
    report::FatalError(run.log, "Can't find a NodeList file.", 1);
  }
  const ListCandidate chosen = candidates[NewestCandidate(candidates)];
  run.currentExtension = text::DayExtension(chosen.dayNumber);
  OpenCurrentList(run);
  run.currentYear = chosen.year;
  run.currentDayNumber = chosen.dayNumber;
  ReportCurrentList(run);
  DetectTrimmedList(run);
  if (run.trimmedList) {
    nodeindex::LoadIndex(run);
  }
}

}  // namespace locate
