// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/compiler.h"

#include <array>
#include <string>
#include <string_view>

#include "config/record.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "state/pending.h"
#include "state/run.h"

namespace driver {
namespace {

// A command naming a program file by one of these extensions is started directly; the test
// is an exact, case-sensitive substring test, so "NLCOMP.Exe" goes to the command processor.
constexpr std::array<std::string_view, 4> kProgramExtensions{".com", ".COM", ".exe", ".EXE"};

bool NamesProgramFile(std::string_view command) {
  for (const std::string_view extension : kProgramExtensions) {
    if (command.find(extension) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The lines of a program's output, in CP437: a line ends at LF, with a CR before it dropped,
// and an empty last line is none.
std::vector<std::string> OutputLines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(platform::Utf8ToCp437Replacing(line));
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
  }
  return lines;
}

// What a compiler that failed wrote goes into the log, line by line, and, on a quiet console,
// what it wrote to standard output goes to standard error, where a cron job's mail has it.
void ReportCompilerOutput(state::Run& run, const platform::KeptOutput& kept) {
  for (const std::string& line : OutputLines(kept.output)) {
    report::LogLine(run.log, report::kMarkContinuation, line);
  }
  for (const std::string& line : OutputLines(kept.unshown)) {
    platform::ConsoleMessage(line);
  }
}

}  // namespace

CompilerLaunch ChooseCompilerLaunch(const std::string& command, const std::string& comspec) {
  CompilerLaunch launch;
  if (!NamesProgramFile(command)) {
    launch.program = comspec.empty() ? "/bin/sh" : comspec;
    launch.arguments = {"-c", command};
    launch.throughCommandProcessor = true;
    return launch;
  }
  // Leading blanks would make the program name empty; they are skipped.
  const std::string_view text = std::string_view(command).substr(command.find_first_not_of(' '));
  const std::size_t blank = text.find(' ');
  launch.program = std::string(text.substr(0, blank));
  if (blank != std::string_view::npos) {
    launch.arguments = platform::SplitAtBlanks(text.substr(blank + 1));
  }
  return launch;
}

void RunCompiler(state::Run& run) {
  const std::string& command = run.config.CompilerCommand;
  const bool owed = run.nodeListUpdated || !run.pending.compile.empty();
  if (!owed) {
    return;
  }
  if (!config::CompilerConfigured(run.config)) {
    // No compiler to run any more: nothing is owed.
    if (!run.pending.compile.empty()) {
      state::NoteCompiled(run);
    }
    return;
  }
  platform::ConsoleLine("Executing NodeList compiler ...");
  report::LogLine(run.log, report::kMarkProgram, "Executing NodeList compiler.");
  platform::FlushConsole();
  const CompilerLaunch launch = ChooseCompilerLaunch(command, platform::Environment("COMSPEC"));
  platform::KeptOutput kept;
  const platform::ProgramResult result =
      platform::RunProgramKeepingOutput(launch.program, launch.arguments, kept);
  if (!result.started) {
    // Passing over a compiler that never ran would leave the sysop with stale compiled lists
    // and no hint why. The compile stays owed.
    report::Warning(run.log, "Can't start NodeList compiler: " + command);
    return;
  }
  if (result.exitCode != 0) {
    ReportCompilerOutput(run, kept);
    const std::string status = std::to_string(result.exitCode);
    report::FatalError(run.log, "Swapping error " + status + ".", report::kExitFailure,
                       {"Command: " + command + " (exit status " + status + ")"});
  }
  if (!run.pending.compile.empty()) {
    state::NoteCompiled(run);
  }
}

}  // namespace driver
