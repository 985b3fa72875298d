// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/pairing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "apply/lookahead.h"
#include "locate/unpack.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/search.h"
#include "platform/temporary.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"
#include "text/buffers.h"
#include "text/textfile.h"
#include "text/words.h"

namespace apply {

namespace {

// "·" is CP437 character 250: nine dots after "Current NodeDiff", twelve after "Next NodeList".
constexpr std::string_view kCurrentNodeDiff =
    "Current NodeDiff \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA ";
constexpr std::string_view kNextNodeList =
    "Next NodeList \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA ";

}  // namespace

// A packed NodeDiff's extension is a letter and the last two digits of the day number; the
// plain NodeDiff, whose extension begins with a digit, is not one.
bool IsPackedExtension(const std::string& name) {
  const std::string extension = DosExtension(name);
  return extension.size() == 3 && text::IsLetter(extension[0]) && text::IsDigit(extension[1]) &&
         text::IsDigit(extension[2]);
}

std::string DosExtension(const std::string& name) {
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1, 3);
}

bool IsDayExtension(const std::string& extension) {
  return extension.size() == 3 && std::all_of(extension.begin(), extension.end(), text::IsDigit);
}

namespace {

void UnpackPackedCandidates(state::Run& run) {
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::WeekPattern(run))) {
    if (IsPackedExtension(found.name)) {
      locate::UnpackNodeDiff(run, found.name);
    }
  }
}

}  // namespace

// Opens the NodeDiff `name` and reads its first line; false when there is no such NodeDiff
// (the failed open is no error: no NodeDiff has arrived).
bool OpenNodeDiff(state::Run& run, const std::string& name, std::string& firstLine) {
  text::AssignSizedBuffer(run.log, run.nodeDiffFile, run.config.NodeDiffPath + name,
                          "Not enough memory to allocate full size NodeDiff input buffer.");
  if (text::OpenTextRead(run.nodeDiffFile) != 0) {
    text::ReleaseSizedBuffer(run.nodeDiffFile);
    return false;
  }
  // A file time that cannot be read leaves the new list with a zero time, which loses nothing.
  run.nodeDiffTime = 0;
  (void)platform::GetFileTime(run.nodeDiffFile.handle, run.nodeDiffTime);
  report::CheckIo(run.log, text::ReadLine(run.nodeDiffFile, firstLine), "Read NodeDiff for scan.");
  return true;
}

namespace {

void CreateNewNodeList(state::Run& run) {
  std::string finalName = run.config.NodeListPath + run.sectionListName + "." + run.nextExtension;
  run.newNodeListName = finalName;
  text::AssignSizedBuffer(run.log, run.newNodeListFile, finalName,
                          "Not enough memory to allocate full size NodeList output buffer.");
  // The new list is forced to disk before it takes its name.
  run.newNodeListFile.writeBack = true;
  report::CheckIo(run.log,
                  text::CreateTextTemporary(run.newNodeListFile, finalName, kTemporarySuffix),
                  "Create new NodeList.");
}

}  // namespace

std::string TemporaryNodeListName(const std::string& finalName) {
  return platform::TemporaryNameOf(finalName, kTemporarySuffix);
}

unsigned DayNumberAfter(std::uint16_t year, std::uint16_t dayNumber, unsigned days) {
  unsigned daysInYear = year % 4 == 0 ? 366 : 365;
  unsigned next = static_cast<unsigned>(dayNumber) + days;
  if (next > daysInYear) {
    next -= daysInYear;
  }
  return next;
}

unsigned NextDayNumber(std::uint16_t year, std::uint16_t dayNumber) {
  return DayNumberAfter(year, dayNumber, 7);
}

void CloseUnmatchedNodeDiff(state::Run& run) {
  report::CheckIo(run.log, text::CloseText(run.nodeDiffFile), "Close NodeDiff. Scan action.");
  text::ReleaseSizedBuffer(run.nodeDiffFile);
}

bool TakeNodeDiff(state::Run& run, const std::string& diffName) {
  platform::ConsoleLine("   " + std::string(kCurrentNodeDiff) + diffName);
  report::LogLine(run.log, report::kMarkFilesTaken, std::string(kCurrentNodeDiff) + diffName);

  report::CheckIo(run.log, text::CloseText(run.nodeListFile), "Close NodeList.");
  report::CheckIo(run.log, text::OpenTextRead(run.nodeListFile), "Reopen NodeList.");

  CreateNewNodeList(run);
  std::string listName = run.sectionListName + "." + run.nextExtension;
  platform::ConsoleLine("   " + std::string(kNextNodeList) + listName);
  report::LogLine(run.log, report::kMarkFilesTaken, std::string(kNextNodeList) + listName);
  return true;
}

bool PairNodeDiff(state::Run& run) {
  if (run.config.PairByHeader) {
    return PairNodeDiffByHeader(run);
  }
  run.packedExtension.clear();
  run.nextExtension = text::DayExtension(NextDayNumber(run.currentYear, run.currentDayNumber));
  UnpackPackedCandidates(run);

  std::string listLine;
  report::CheckIo(run.log, text::ReadLine(run.nodeListFile, listLine),
                  "Read first line from NodeList.");
  std::string diffLine;
  const std::string diffName = run.sectionDiffName + "." + run.nextExtension;
  if (!OpenNodeDiff(run, diffName, diffLine)) {
    return false;
  }
  if (diffLine != listLine) {
    CloseUnmatchedNodeDiff(run);
    return false;
  }
  return TakeNodeDiff(run, diffName);
}

}  // namespace apply
