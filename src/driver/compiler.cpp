// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/compiler.h"

#include <array>
#include <string>
#include <string_view>

#include "config/record.h"
#include "platform/console.h"
#include "platform/process.h"
#include "report/report.h"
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

bool IsBlank(std::string_view command) {
  return command.find_first_not_of(' ') == std::string_view::npos;
}

std::string CommandProcessor() {
  const std::string comspec = platform::Environment("COMSPEC");
  return comspec.empty() ? "/bin/sh" : comspec;
}

}  // namespace

CompilerLaunch ChooseCompilerLaunch(const std::string& command) {
  CompilerLaunch launch;
  if (!NamesProgramFile(command)) {
    launch.program = CommandProcessor();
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
  if (!run.nodeListUpdated || IsBlank(command)) {
    return;
  }
  platform::ConsoleLine("Executing NodeList compiler ...");
  report::LogLine(run.log, report::kMarkProgram, "Executing NodeList compiler.");
  platform::FlushConsole();
  const CompilerLaunch launch = ChooseCompilerLaunch(command);
  const platform::ProgramResult result = platform::RunProgram(launch.program, launch.arguments);
  if (!result.started) {
    // Passing over a compiler that never ran would leave the sysop with stale compiled lists
    // and no hint why.
    report::Warning(run.log, "Can't start NodeList compiler: " + command);
    return;
  }
  if (result.exitCode != 0) {
    report::FatalError(run.log, "Swapping error " + std::to_string(result.exitCode) + ".", 1);
  }
}

}  // namespace driver
