// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/lookahead.h"

#include <string>
#include <vector>

#include "apply/pairing.h"
#include "locate/unpack.h"
#include "platform/search.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/names.h"
#include "state/run.h"
#include "text/header.h"
#include "text/textfile.h"
#include "text/words.h"

namespace apply {
namespace {

// The day's packed NodeDiffs that an archiver recognises are unpacked (each once while its
// copies are there); the letter-named files that none recognises are answered, in the order of
// the search.
std::vector<std::string> UnpackTheDaysArchives(state::Run& run) {
  std::vector<std::string> unrecognised;
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::WeekPattern(run))) {
    if (!IsPackedExtension(found.name)) {
      continue;
    }
    if (locate::RecognizingArchiver(run, found.name) == 0) {
      unrecognised.push_back(found.name);
    } else if (state::HoldsName(run.unpackedArchives, found.name)) {
      // PairNodeDiffByHeader clears packedExtension before each day it tries, so an archive
      // unpacked earlier in the run must set it again here; its copies are still there and need no
      // second unpacking.
      run.packedExtension = DosExtension(found.name);
    } else {
      locate::UnpackNodeDiff(run, found.name);
    }
  }
  return unrecognised;
}

// Opens the NodeDiff `name` and keeps it open when its first line is the list's.
bool OpensForTheList(state::Run& run, const std::string& name, const std::string& listLine) {
  std::string firstLine;
  if (!OpenNodeDiff(run, name, firstLine)) {
    return false;
  }
  // The whole line must match, not just its date. On a match the NodeDiff stays open with this
  // line already read, so reading goes on from its second line.
  if (firstLine == listLine) {
    return true;
  }
  // Closed before the next candidate is tried.
  CloseUnmatchedNodeDiff(run);
  return false;
}

bool Take(state::Run& run, const std::string& name) {
  // Noted before the outcome of TakeNodeDiff is known, so ReportUnappliedNodeDiffs passes this
  // name over even when the answer is false.
  run.appliedDiffs.push_back(name);
  return TakeNodeDiff(run, name);
}

// The day of nextExtension: its archives unpacked, then the plain NodeDiff, then the
// letter-named plain NodeDiffs.
bool PairOnTheDay(state::Run& run, const std::string& listLine) {
  const std::vector<std::string> unrecognised = UnpackTheDaysArchives(run);
  const std::string plainName = run.sectionDiffName + "." + run.nextExtension;
  if (OpensForTheList(run, plainName, listLine)) {
    return Take(run, plainName);
  }
  for (const std::string& name : unrecognised) {
    if (OpensForTheList(run, name, listLine)) {
      // It is the arrived NodeDiff itself: moved, deleted and forwarded under its own name.
      run.packedExtension = DosExtension(name);
      return Take(run, name);
    }
  }
  return false;
}

}  // namespace

// Reads the header line of the open list, so it expects the list at its start and leaves it after
// that line. The nearest week is tried first and the first NodeDiff taken ends the search, with
// nextExtension left at its day.
bool PairNodeDiffByHeader(state::Run& run) {
  std::string listLine;
  report::CheckIo(run.log, text::ReadLine(run.nodeListFile, listLine),
                  "Read first line from NodeList.");
  // Kept for WhyNotApplied, which compares the first lines of leftover files with it.
  run.currentListLine = listLine;
  for (unsigned week = 1; week <= kLookAheadWeeks; ++week) {
    run.packedExtension.clear();
    // From a list of day 45, week 1 looks for extension 052 and week 2 for 059.
    run.nextExtension =
        text::DayExtension(DayNumberAfter(run.currentYear, run.currentDayNumber, 7 * week));
    if (PairOnTheDay(run, listLine)) {
      return true;
    }
  }
  // The loop leaves the extension of the furthest week it tried; without this reset, later steps
  // would name that week instead of the next one.
  run.packedExtension.clear();
  run.nextExtension = text::DayExtension(NextDayNumber(run.currentYear, run.currentDayNumber));
  return false;
}

std::string_view NotAppliedText(NotApplied reason) {
  switch (reason) {
    case NotApplied::kNamesAnotherList:
      return "its first line names another list";
    case NotApplied::kNoArchiver:
      return "no configured archiver recognises it";
    case NotApplied::kOlder:
      return "it is older than the current list";
    case NotApplied::kFullList:
      return "it is a full NodeList, not a NodeDiff";
    case NotApplied::kOffWeek:
      return "its day is not a whole number of weeks after the current list's";
  }
  return "";
}

// The order of the tests decides the answer, as a file can meet several of them. Nothing is
// answered for a name of neither kind, for a file whose first line can't be read, and for an
// archive that an archiver recognises.
std::optional<NotApplied> WhyNotApplied(state::Run& run, const std::string& name) {
  const std::string extension = DosExtension(name);
  const bool plain = IsDayExtension(extension);
  const bool letterNamed = IsPackedExtension(name);
  if (!plain && !letterNamed) {
    return std::nullopt;
  }
  const std::optional<std::string> firstLine = text::ReadHeaderLine(run.config.NodeDiffPath + name);
  if (!firstLine || (letterNamed && locate::RecognizingArchiver(run, name) != 0)) {
    return std::nullopt;
  }
  const std::optional<text::HeaderDate> date = text::ReadHeaderDate(*firstLine, true);
  const text::HeaderDate current{run.currentYear, run.currentDayNumber, {}};
  const bool older = date && text::IsEarlier(*date, current);
  // A NodeDiff opens with the line of the list it applies to, so NODEDIFF.052 carries day 045. A
  // plain file whose header gives the day of its own extension, 052 in a file .052, is therefore a
  // full list.
  if (date && plain && date->dayWord == extension) {
    return older ? NotApplied::kOlder : NotApplied::kFullList;
  }
  // The line fits the current list, yet pairing did not take the file, so its day is what kept it
  // out.
  if (*firstLine == run.currentListLine) {
    return NotApplied::kOffWeek;
  }
  if (older) {
    return NotApplied::kOlder;
  }
  if (!date && letterNamed) {
    return NotApplied::kNoArchiver;
  }
  return NotApplied::kNamesAnotherList;
}

// Relies on currentListLine, so pairing comes first. Names already warned of are kept in
// reportedDiffs, and a repeated call in the same run does not log them twice.
void ReportUnappliedNodeDiffs(state::Run& run) {
  if (!run.config.PairByHeader) {
    return;
  }
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::SectionPattern(run))) {
    // Unpacked copies and files that came during the run are passed over.
    if (!state::IsPreexisting(run, found.name) || state::HoldsName(run.appliedDiffs, found.name) ||
        state::HoldsName(run.reportedDiffs, found.name)) {
      continue;
    }
    const std::optional<NotApplied> reason = WhyNotApplied(run, found.name);
    if (!reason) {
      continue;
    }
    report::LogLine(run.log, report::kMarkWarning,
                    found.name + " not applied: " + std::string(NotAppliedText(*reason)) + ".");
    run.reportedDiffs.push_back(found.name);
  }
}

}  // namespace apply
