// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program driver: start-up, the section loop, the pass loop and the exit procedure.
#include <string>
#include <vector>

namespace state {
struct Run;
}

namespace driver {

// The whole run: start-up, sections, compiler launch; answers the process's exit code after
// the exit procedure has run (exactly once, whatever stopped the run). A command line that asks
// for help or the version, or that is refused, is answered without a run.
int RunProgram(state::Run& run, const std::vector<std::string>& arguments, const char* argv0);

// Closes the current NodeList if open, releases its buffer, and reports that no NodeDiff
// applies any more.
void EndSection(state::Run& run);
// At the end of a section: a warning when its current list, by the date in its header, is
// older than StaleAfterDays on today's local date (never with 0). A quiet run gives it to
// standard error once a day for each section (staleday.h) and logs it every time; it changes
// nothing else.
void WarnOfStaleList(state::Run& run);
// Lists the section's NodeDiff files already present and clears diffUnpacked.
void ListPreexistingDiffs(state::Run& run);
// Releases what the run holds; runs once, at every stop. A fatal error inside it (the
// deletion of unpacked copies) replaces the exit code and the clean-up goes on.
void ExitProcedure(state::Run& run, int& exitCode);

}  // namespace driver
