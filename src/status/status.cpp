// SPDX-License-Identifier: GPL-2.0-or-later
#include "status/status.h"

#include <algorithm>

#include "apply/fulllist.h"
#include "apply/turnover.h"
#include "locate/survey.h"
#include "platform/files.h"
#include "platform/iofailure.h"
#include "platform/makedir.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "state/run.h"
#include "status/refusals.h"
#include "text/listage.h"

namespace status {
namespace {

// Builds the status report by surveying each configured section in turn and adding how the last
// logged run ended and any pending record. GatherStatus reads the log before the sections, because
// SurveySection hands that last run to KnownRefusals for judging the waiting files. SurveySection
// turns one survey into a SectionStatus, using Describe to date the current list and measure its
// age, and NeedsAttention then decides whether the section makes the exit code a failure. The
// sections share one Run, whose section number and names are overwritten for each.
CurrentList Describe(const locate::ListSurvey& survey, const text::CalendarDate& today,
                     std::uint16_t staleAfterDays) {
  CurrentList current;
  current.name = survey.name;
  const text::CalendarDate date = text::DateOfDayNumber(survey.year, survey.dayNumber);
  current.date = text::IsoDate(date);
  current.ageDays = text::DaysBetween(date, today);
  current.stale = text::IsStale(current.ageDays, staleAfterDays);
  current.trimmed = survey.trimmed;
  current.crc = apply::AnnouncedCrc(survey.header);
  return current;
}

// Returns at the first thing that cannot be read, so the later fields keep their defaults: a
// failed survey leaves `current` unnamed, while an unreadable NodeDiffPath leaves only `waiting`
// empty.
SectionStatus SurveySection(state::Run& run, unsigned number, const text::CalendarDate& today,
                            const std::optional<LastRun>& lastRun) {
  const config::ConfigRecord& cfg = run.config;
  SectionStatus section;
  section.number = number;
  section.nodeList = cfg.SectionNodeList[number - 1];
  section.nodeDiff = cfg.SectionNodeDiff[number - 1];
  // ClassifyWaitingFiles is given `run` and no section number, so these fields must be set before
  // it is called. Sections count from 1 and the arrays from 0: section 1 reads element 0.
  run.currentSection = static_cast<std::uint8_t>(number);
  run.sectionListName = section.nodeList;
  run.sectionDiffName = section.nodeDiff;
  const locate::ListSurvey survey = locate::SurveyCurrentNodeList(cfg, run.sectionListName);
  if (survey.failure || !survey.unreadable.empty()) {
    if (survey.failure) {
      section.failure = survey.failure->text;
      section.failureDetails = survey.failure->details;
    }
    section.unreadable = survey.unreadable;
    return section;
  }
  section.current = Describe(survey, today, cfg.StaleAfterDays);
  if (const int code = forward::DestinationsIn(cfg, number, cfg.NodeListPath + survey.name,
                                               section.destinations);
      code != platform::kIoOk) {
    section.destinationsProblem = report::IoMessage(code);
  }
  // An access error counts only when the directory exists; with a missing NodeDiffPath the code
  // goes on to classify the waiting files.
  if (const int error = platform::ReadAccessError(cfg.NodeDiffPath);
      error != 0 && platform::DirectoryExists(cfg.NodeDiffPath)) {
    section.unreadable = cfg.NodeDiffPath + " (" + platform::SystemErrorText(error) + ")";
    return section;
  }
  const choose::WaitingInput input{{{survey.year, survey.dayNumber}, survey.header},
                                   apply::ImportsFullLists(cfg),
                                   KnownRefusals(cfg, run.sectionListName, survey.name, lastRun)};
  section.waiting = choose::ClassifyWaitingFiles(run, input);
  return section;
}

// A destinationsProblem is left out on purpose of this test, so it does not change the exit code.
bool NeedsAttention(const SectionStatus& section) {
  return !section.failure.empty() || !section.unreadable.empty() || section.current.stale ||
         std::any_of(section.waiting.begin(), section.waiting.end(),
                     [](const choose::WaitingFile& file) {
                       return file.state == choose::WaitingState::kCannotApply;
                     });
}

}  // namespace

StatusReport GatherStatus(state::Run& run, const platform::DateTime& now) {
  const config::ConfigRecord& cfg = run.config;
  const text::CalendarDate today{now.year, now.month, now.day};
  StatusReport report;
  report.today = text::IsoDate(today);
  report.staleAfterDays = cfg.StaleAfterDays;
  if (cfg.LogEnabled) {
    report.logName = report::CompleteLogName(cfg.LogFile, run.programDirectory);
    report.lastRun = ReadLastRun(report.logName, &report.logProblem);
  }
  for (unsigned number = 1; number <= cfg.SectionCount; ++number) {
    report.sections.push_back(SurveySection(run, number, today, report.lastRun));
    if (NeedsAttention(report.sections.back())) {
      // The code is only ever raised to failure, so a later section in good order cannot clear it.
      report.exitCode = report::kExitFailure;
    }
  }
  report.pending = ReadPendingSummary(cfg.FlagPath);
  if (report.pending) {
    report.exitCode = report::kExitFailure;
  }
  return report;
}

}  // namespace status
