// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/driver.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "apply/engine.h"
#include "apply/fulllist.h"
#include "apply/pairing.h"
#include "apply/unapplied.h"
#include "config/load.h"
#include "disposal/arrived.h"
#include "disposal/move.h"
#include "disposal/tickets.h"
#include "disposal/unpacked.h"
#include "driver/busyflag.h"
#include "driver/compiler.h"
#include "driver/freeze.h"
#include "driver/interrupted.h"
#include "driver/options.h"
#include "driver/staleday.h"
#include "forward/forward.h"
#include "locate/discovery.h"
#include "platform/commit.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/search.h"
#include "platform/signals.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "report/stop.h"
#include "report/version.h"
#include "state/names.h"
#include "state/pending.h"
#include "state/run.h"
#include "status/render.h"
#include "status/status.h"
#include "text/buffers.h"
#include "text/listage.h"
#include "text/textfile.h"

namespace driver {
namespace {

constexpr int kColourGrey = 7;
constexpr int kColourYellow = 14;
constexpr int kColourLightCyan = 11;

// The screen is left as it is: the banner follows what the terminal showed before.
void ShowBanner() {
  platform::SetTextColour(kColourYellow);
  // 249 is the CP437 bullet that separates the banner's parts.
  platform::ConsoleLine("Dorvane " + std::string(report::ProgramVersion()) +
                        " \xF9 NodeDiff Processor \xF9 ");
  platform::SetTextColour(kColourLightCyan);
  platform::ConsoleLine("Applies the weekly NodeDiffs of FidoNet-technology networks unattended.");
  platform::SetTextColour(kColourGrey);
  platform::ConsoleLine("");
}

void FreezeMailersIfConfigured(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  if (cfg.MailerCount == 0) {
    return;
  }
  platform::ConsoleWrite(
      "Freezing mailer(s). Wait few seconds or press any key to stop waiting ... ");
  const FreezeOutcome outcome =
      FreezeMailers(cfg.FlagPath + cfg.FreezeSemaphore, cfg.FlagPath + cfg.FrozenPattern,
                    cfg.MailerCount, std::chrono::seconds(cfg.FreezeWaitSeconds));
  switch (outcome.result) {
    case FreezeResult::kDone:
      platform::ConsoleLine("Done.");
      break;
    case FreezeResult::kStopped:
      platform::ConsoleLine("Stop.");
      break;
    case FreezeResult::kTimedOut:
      // The run goes on as after a key; the sysop learns which mailers did not freeze.
      platform::ConsoleLine("Stop.");
      report::Warning(run.log, "Freeze wait ended after " + std::to_string(cfg.FreezeWaitSeconds) +
                                   " second(s): " + std::to_string(outcome.answers) + " of " +
                                   std::to_string(cfg.MailerCount) + " mailer(s) answered.");
      break;
    case FreezeResult::kCannotCreate:
      report::FatalError(run.log, "Error creating a semaphore file.", report::kExitFailure);
  }
}

void CloseQuietly(text::TextFile& file) {
  if (text::IsOpen(file)) {
    (void)text::CloseText(file);
  }
}

void CloseCurrentNodeList(state::Run& run) {
  CloseQuietly(run.nodeListFile);
  text::ReleaseSizedBuffer(run.nodeListFile);
}

// Gives up a pass whose NodeDiff must not be applied: its three files are closed and the new
// list, still under its temporary name, goes.
void AbandonPass(state::Run& run) {
  CloseCurrentNodeList(run);
  CloseQuietly(run.nodeDiffFile);
  text::ReleaseSizedBuffer(run.nodeDiffFile);
  CloseQuietly(run.newNodeListFile);
  platform::AbandonFile(run.newNodeListFile.handle, run.newNodeListFile.name);
  text::ReleaseSizedBuffer(run.newNodeListFile);
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// With ImportFullLists, when no NodeDiff applies: a newer full list that arrived in
// NodeDiffPath takes the current list's place, and what arrived goes as a used NodeDiff does.
// Answers the name of the list imported; nothing when none was.
std::optional<std::string> ImportArrivedFullList(state::Run& run) {
  const std::optional<apply::ImportedList> chosen = apply::ChooseFullList(run);
  if (!chosen) {
    return std::nullopt;
  }
  // What arrived is moved once the list is in: a MoveDiffPath that cannot take it stops the
  // run before anything has changed, as before a NodeDiff is applied.
  if (!chosen->arrivedName.empty()) {
    disposal::CheckMoveToPath(run);
  }
  apply::ImportFullList(run, *chosen);
  disposal::DeleteUnpackedNodeDiffs(run);
  disposal::DisposeOfArrivedList(run, chosen->listName, chosen->arrivedName);
  return chosen->listName;
}

// One pass after another, until no NodeDiff applies to the section's current NodeList. Each
// pass must find the list the pass before it wrote, and no NodeDiff is applied twice: a new list
// dated before the old one, or NodeDiffs that lead back to a list of before, would otherwise
// apply the same NodeDiffs for ever. True when the section ended because no NodeDiff applies;
// false when it was stopped with a warning.
bool RunPasses(state::Run& run) {
  std::string written;               // the name of the list the last pass wrote or imported
  std::vector<std::string> applied;  // the NodeDiffs applied in this section
  while (true) {
    platform::ConsoleLine("Files to process");
    locate::FindCurrentNodeList(run);
    const std::string current = run.sectionListName + "." + run.currentExtension;
    if (!written.empty() && !platform::EqualIgnoringCase(current, written)) {
      report::Warning(run.log,
                      "New " + written + " is not newer than " + current + ". Section stopped.");
      CloseCurrentNodeList(run);
      return false;
    }
    if (!apply::PairNodeDiff(run)) {
      if (const std::optional<std::string> imported = ImportArrivedFullList(run)) {
        written = *imported;
        continue;
      }
      apply::ReportUnappliedNodeDiffs(run);
      return true;
    }
    const std::string diff = platform::NamePart(run.nodeDiffFile.name);
    if (Contains(applied, diff)) {
      report::Warning(run.log, diff + " would be applied a second time. Section stopped.");
      AbandonPass(run);
      return false;
    }
    applied.push_back(diff);
    disposal::CheckMoveToPath(run);
    RecordPassWork(run);
    apply::ApplyNodeDiff(run);
    if (run.newListRejected) {
      // The turnover's warning said why; the old list and the NodeDiff stay, and the section's
      // end deletes the unpacked copies: the pass owes nothing more.
      state::ClearPendingWork(run);
      return false;
    }
    written = platform::NamePart(run.newNodeListName);
    if (!DisposeAndForward(run)) {
      return false;
    }
  }
}

void RunSection(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  const std::size_t entry = run.currentSection - 1u;
  if (cfg.SectionCount > 1) {
    const std::string text = "Working on section: " + cfg.SectionNodeList[entry];
    platform::ConsoleLine(text);
    report::LogLine(run.log, report::kMarkProgress, text);
  }
  run.sectionListName = cfg.SectionNodeList[entry];
  run.sectionDiffName = cfg.SectionNodeDiff[entry];
  ListPreexistingDiffs(run);
  if (RunPasses(run)) {
    EndSection(run);
  } else {
    CloseCurrentNodeList(run);
  }
  WarnOfStaleList(run);
  // A packed NodeDiff unpacked in a pass whose NodeDiff did not apply leaves its copies behind;
  // they go before the next section forgets which files it found.
  disposal::DeleteUnpackedNodeDiffs(run);
}

// The file the command line names, or else the places searched for one.
std::vector<std::string> ConfigurationPlaces(const CommandLine& commandLine,
                                             const std::string& programDirectory) {
  if (!commandLine.configFile.empty()) {
    return {commandLine.configFile};
  }
  return config::DefaultPlaces(programDirectory, platform::Environment(config::kConfigVariable));
}

void DecideFullListImport(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  run.importsFullLists = apply::ImportsFullLists(cfg);
  if (cfg.ImportFullLists && !run.importsFullLists) {
    report::LogLine(run.log, report::kMarkWarning,
                    "Full NodeLists are not imported: NodeDiffPath is NodeListPath.");
  }
}

void StartUp(state::Run& run, const CommandLine& commandLine, const char* argv0) {
  platform::SetConsoleQuiet(commandLine.quiet);
  platform::SetTextColour(kColourGrey);
  run.log.enabled = false;
  run.nodeListUpdated = false;
  platform::InstallBreakHandler();
  platform::StartKeyboard();
  run.programDirectory = platform::ProgramDirectory(argv0);
  run.config =
      config::LoadConfiguration(run.log, ConfigurationPlaces(commandLine, run.programDirectory));
  report::OpenLog(run.log, run.config.LogEnabled, run.config.LogFile, run.programDirectory);
  ShowBanner();
  DecideFullListImport(run);
  CheckBusyFlag(run);
  run.guardPassed = true;
  FreezeMailersIfConfigured(run);
}

int StopOnInternalError(state::Run& run, const char* what) {
  try {
    report::FatalError(run.log, std::string("Internal error: ") + what, report::kExitFailure);
  } catch (const report::Stop& stop) {
    return stop.exitCode;
  }
}

// --status: the report, and its exit code, with the configuration found as a run finds it; the
// log stays closed and nothing on disk changes. In the JSON form a failure goes to standard
// error, so that standard output holds JSON or nothing.
int ShowStatus(state::Run& run, const CommandLine& commandLine, const char* argv0) {
  platform::SetConsoleQuiet(commandLine.quiet || commandLine.json);
  run.log.enabled = false;
  run.programDirectory = platform::ProgramDirectory(argv0);
  int exitCode = report::kExitOk;
  try {
    run.config =
        config::LoadConfiguration(run.log, ConfigurationPlaces(commandLine, run.programDirectory));
    const status::StatusReport report = status::GatherStatus(run, platform::Now());
    platform::SetConsoleQuiet(commandLine.quiet);
    if (commandLine.json) {
      platform::ConsoleWriteUtf8(status::StatusJson(report));  // JSON is UTF-8 in every locale
    } else {
      platform::ConsoleWrite(status::StatusText(report));
    }
    exitCode = report.exitCode;
  } catch (const report::Stop& stop) {
    exitCode = stop.exitCode;
  } catch (const std::exception& failure) {
    exitCode = StopOnInternalError(run, failure.what());
  }
  platform::FlushConsole();
  return exitCode;
}

}  // namespace

int RunProgram(state::Run& run, const std::vector<std::string>& arguments, const char* argv0) {
  const CommandLine commandLine = ParseCommandLine(arguments);
  if (commandLine.action != CommandLine::Action::kRun) {
    // Help, the version and a refused command line start no run and no exit procedure.
    return AnswerCommandLine(commandLine, std::cout, std::cerr);
  }
  if (commandLine.status) {
    return ShowStatus(run, commandLine, argv0);
  }
  int exitCode = report::kExitOk;
  try {
    StartUp(run, commandLine, argv0);
    FinishInterruptedRun(run);
    for (run.currentSection = 1; run.currentSection <= run.config.SectionCount && !run.disposalHeld;
         ++run.currentSection) {
      RunSection(run);
    }
    RunCompiler(run);
  } catch (const report::Stop& stop) {
    exitCode = stop.exitCode;
  } catch (const std::exception& failure) {
    // Nothing below is meant to throw; should it, the run still stops in an orderly way.
    exitCode = StopOnInternalError(run, failure.what());
  }
  ExitProcedure(run, exitCode);
  return exitCode;
}

void EndSection(state::Run& run) {
  CloseCurrentNodeList(run);
  const std::string_view text = "No NodeDiff for current NodeList. Operations complete.";
  report::LogLine(run.log, report::kMarkProgress, text);
  platform::ConsoleLine(text);
}

void WarnOfStaleList(state::Run& run) {
  const std::uint16_t staleAfterDays = run.config.StaleAfterDays;
  if (staleAfterDays == 0) {
    return;
  }
  const platform::DateTime now = platform::Now();
  const std::int64_t age =
      text::DaysBetween(text::DateOfDayNumber(run.currentYear, run.currentDayNumber),
                        text::CalendarDate{now.year, now.month, now.day});
  if (!text::IsStale(age, staleAfterDays)) {
    return;
  }
  const std::string text = run.sectionListName + "." + run.currentExtension + " is " +
                           std::to_string(age) + " days old; no NodeDiff has applied since";
  const text::CalendarDate today{now.year, now.month, now.day};
  const bool quiet = platform::ConsoleIsQuiet();
  if (quiet && StaleWarningShownOn(run.config.FlagPath, run.currentSection, today)) {
    // Standard error has had it today; the log gets it at every run.
    run.log.warningFlag = true;
    report::LogLine(run.log, report::kMarkWarning, text);
    return;
  }
  report::Warning(run.log, text);
  if (quiet) {
    NoteStaleWarningShown(run.config.FlagPath, run.currentSection, today);
  }
}

void ListPreexistingDiffs(state::Run& run) {
  run.diffUnpacked = false;
  run.unpackedArchives.clear();
  run.unpackedMembers.clear();
  run.preexistingDiffs.clear();
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::SectionPattern(run))) {
    run.preexistingDiffs.push_back(found.name);
  }
  // Full lists that arrived under the list's name, when it is not the NodeDiffs' name.
  if (!run.importsFullLists) {
    return;
  }
  for (const platform::FoundFile& found :
       platform::FindFiles(run.config.NodeDiffPath + state::ArrivedListPattern(run))) {
    if (!state::IsPreexisting(run, found.name)) {
      run.preexistingDiffs.push_back(found.name);
    }
  }
}

void ExitProcedure(state::Run& run, int& exitCode) {
  if (run.exitProcedureDone) {
    return;
  }
  run.exitProcedureDone = true;
  if (run.guardPassed) {
    ReleaseFreeze(run);
  }
  try {
    disposal::DeleteUnpackedNodeDiffs(run);
  } catch (const report::Stop& stop) {
    // Its fatal message is out; the rest of the clean-up still runs.
    exitCode = stop.exitCode;
  }
  CloseQuietly(run.nodeListFile);
  CloseQuietly(run.nodeDiffFile);
  if (text::IsOpen(run.newNodeListFile)) {
    // An interrupted application leaves no partial NodeList behind.
    (void)text::CloseText(run.newNodeListFile);
    (void)platform::Erase(run.newNodeListFile.name);
  }
  report::CloseLog(run.log);
  ReleaseBusyFlag(run);
  platform::ConsoleLine("");
  platform::ConsoleLine("Thank you for using Dorvane !");
  platform::SetTextColour(kColourGrey);
  platform::RestoreKeyboard();
  platform::FlushConsole();
}

}  // namespace driver
