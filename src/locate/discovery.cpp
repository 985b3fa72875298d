// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate/discovery.h"

#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"
#include "locate/stops.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "state/run.h"
#include "text/buffers.h"
#include "text/filename.h"
#include "text/header.h"
#include "text/textfile.h"
#include "text/words.h"

namespace locate {
namespace {

// The directory must take a new file: the new NodeList is written there. A leftover probe, or
// a link put at its name, is removed and never written through.
void ProbeNodeListPath(state::Run& run) {
  // The name is made by plain joining, so NodeListPath must already end in its separator.
  const std::string name = run.config.NodeListPath + "nodelist.chk";
  platform::File probe;
  // CreateFresh makes the probe in the directory itself, so a missing directory, or a plain file
  // standing in its place, stops the run here with the system's error and not later as a search
  // that found no list.
  if (platform::CreateFresh(probe, name) != platform::kIoOk) {
    report::FatalError(run.log,
                       NodeListPathStop(run.config.NodeListPath, platform::LastIoFailure().error));
  }
  (void)platform::Close(probe);
  (void)platform::Erase(name);
}

HeaderJudgement JudgeCandidate(state::Run& run, const std::string& extension) {
  const std::string listName = run.sectionListName + "." + extension;
  // The scan borrows run.nodeListFile for one candidate after another. That works because
  // ReadListHeader hands it back closed, and OpenCurrentList later assigns it the chosen name.
  const ListHeader header =
      ReadListHeader(run.log, run.nodeListFile, run.config.NodeListPath + listName);
  // Words 8 and 12; with PairByHeader also a header without the network's name.
  const HeaderJudgement date = JudgeHeader(header.line, extension, run.config.PairByHeader);
  if (date.verdict != HeaderVerdict::kAccepted) {
    // One refused candidate ends the whole run, even when another is valid and newer: an empty
    // NODELIST.200 stops it although NODELIST.207 is in order.
    report::FatalError(run.log, HeaderStop(date.verdict, listName));
  }
  return date;
}

// The judgements keep the order of the search, on which the tie rule of NewestCandidate depends.
// Each one returned is accepted, since a refusal has already stopped the run.
std::vector<HeaderJudgement> ScanCandidates(state::Run& run) {
  std::vector<HeaderJudgement> candidates;
  for (const std::string& extension :
       CandidateExtensions(run.config.NodeListPath, run.sectionListName)) {
    candidates.push_back(JudgeCandidate(run, extension));
  }
  return candidates;
}

void OpenCurrentList(state::Run& run) {
  text::TextFile& file = run.nodeListFile;
  // The scan read only a header's worth. From here on the list is read through the full buffer,
  // which is assigned before the file is opened. A shortfall of memory gives a smaller buffer and
  // a warning, and the run goes on.
  text::AssignSizedBuffer(
      run.log, file, run.config.NodeListPath + run.sectionListName + "." + run.currentExtension,
      "Not enough memory to allocate full size NodeList input buffer.");
  report::CheckIo(run.log, text::OpenTextRead(file), "Open NodeList.");
}

void ReportCurrentList(state::Run& run) {
  const std::string name = run.sectionListName + "." + run.currentExtension;
  platform::ConsoleLine("   " + std::string(kCurrentNodeList) + name);
  report::LogLine(run.log, report::kMarkFilesTaken, std::string(kCurrentNodeList) + name);
}

// Leaves the file at line 3 of a trimmed list (its full list's header), at line 1 otherwise.
void DetectTrimmedList(state::Run& run) {
  text::TextFile& file = run.nodeListFile;
  std::string line;
  report::CheckIo(run.log, text::ReadLine(file, line), "Read NodeList. Check cutted action.");
  // Assigned on both outcomes, so a later pass over a plain list clears the flag left by a trimmed
  // one.
  run.trimmedList = line == kCutMarker;
  if (run.trimmedList) {
    report::CheckIo(run.log, text::ReadLine(file, line), "Skip Cutted NodeList header.");
    return;
  }
  report::CheckIo(run.log, text::CloseText(file), "Close NodeList after Check cutted.");
  report::CheckIo(run.log, text::OpenTextRead(file), "Reopen NodeList after Check cutted.");
}

}  // namespace

ListHeader ReadListHeader(report::Log& log, text::TextFile& file, const std::string& name) {
  const ListHeaderRead read = TryReadListHeader(file, name);
  // A failed step stops the run here, so the return below is reached only with a complete header.
  report::CheckIo(log, read.code, read.operation);
  return read.header;
}

ListHeaderRead TryReadListHeader(text::TextFile& file, const std::string& name) {
  ListHeaderRead read;
  text::AssignText(file, name);
  // The operation text is set ahead of its step, so an early return already names the step that
  // failed.
  read.operation = "Open NodeList. Scan action.";
  if ((read.code = text::OpenTextReadHeader(file)) != platform::kIoOk) {
    return read;
  }
  read.operation = "Read NodeList. Scan action.";
  // Each call overwrites header.line, so the last line read is the one that stays. A failed read
  // closes the file here, which lets the returns below leave at once.
  const auto readLine = [&] {
    read.code = text::ReadLine(file, read.header.line);
    if (read.code != platform::kIoOk) {
      (void)text::CloseText(file);
    }
    return read.code == platform::kIoOk;
  };
  if (!readLine()) {
    return read;
  }
  if (read.header.line == kCutMarker) {
    read.header.trimmed = true;
    if (!readLine() || !readLine()) {
      return read;
    }
  }
  read.operation = "Close NodeList. Scan action.";
  read.code = text::CloseText(file);
  return read;
}

// Every file with a numeric extension takes part, however many there are: a sysop who keeps
// old lists collects more than 255 in five years, and the newest must still be found.
std::vector<std::string> CandidateExtensions(const std::string& directory,
                                             const std::string& sectionListName) {
  std::vector<std::string> extensions;
  for (const platform::FoundFile& entry :
       platform::FindFiles(directory + sectionListName + ".???")) {
    const std::string_view extension = text::ExtensionOf(entry.name);
    if (text::WordNumber(extension)) {
      extensions.emplace_back(extension);
    }
  }
  return extensions;
}

HeaderJudgement JudgeHeader(std::string_view header, std::string_view extension,
                            bool withoutNetworkName) {
  const std::optional<text::HeaderDate> date = text::ReadHeaderDate(header, withoutNetworkName);
  if (!date) {
    return HeaderJudgement{};
  }
  // The words are compared as text, not as numbers: day 5 in NODELIST.005 is refused because "5"
  // is not "005".
  const HeaderVerdict verdict =
      date->dayWord == extension ? HeaderVerdict::kAccepted : HeaderVerdict::kWrongExtension;
  return HeaderJudgement{verdict, date->year, date->dayNumber};
}

// Given 1994/360, 1995/3 and 1994/352 in this order, the choice moves from 0 to 1 and stays there,
// as the year outranks the day. Both comparisons are strict, which keeps the earlier of two
// equals. An empty vector would still give 0, so the caller checks first.
std::size_t NewestCandidate(const std::vector<HeaderJudgement>& judgements) {
  std::size_t chosen = 0;
  for (std::size_t i = 1; i < judgements.size(); ++i) {
    const HeaderJudgement& c = judgements[i];
    const HeaderJudgement& best = judgements[chosen];
    if (c.year > best.year || (c.year == best.year && c.dayNumber > best.dayNumber)) {
      chosen = i;
    }
  }
  return chosen;
}

std::string RefusalMessage(HeaderVerdict verdict, const std::string& listName) {
  switch (verdict) {
    case HeaderVerdict::kDamaged:
      return listName + " damaged.";
    case HeaderVerdict::kWrongExtension:
      return listName + " have wrong file extension or damaged data.";
    case HeaderVerdict::kAccepted:
      break;
  }
  return {};
}

void FindCurrentNodeList(state::Run& run) {
  ProbeNodeListPath(run);
  const std::vector<HeaderJudgement> candidates = ScanCandidates(run);
  if (candidates.empty()) {
    report::FatalError(run.log, NoNodeListStop(run.config.NodeListPath, run.sectionListName));
  }
  const HeaderJudgement chosen = candidates[NewestCandidate(candidates)];
  // The extension is rebuilt from the day number, not taken from the file found: a list found as
  // NODELIST.5 is opened as NODELIST.005. OpenCurrentList builds its name from this field, so it
  // must be set first.
  run.currentExtension = text::DayExtension(chosen.dayNumber);
  OpenCurrentList(run);
  // Year and day come from the header judged in the scan and are stored only once the open has
  // succeeded.
  run.currentYear = chosen.year;
  run.currentDayNumber = chosen.dayNumber;
  ReportCurrentList(run);
  DetectTrimmedList(run);
  if (run.trimmedList) {
    nodeindex::LoadIndex(run);
  }
}

}  // namespace locate
