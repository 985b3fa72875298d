#pragma once
// The program driver: start-up, the section loop, the pass loop and the exit procedure.
#include <string>
#include <vector>

namespace driver {

struct Run;

// The whole run: start-up, sections, compiler launch; answers the process's exit code after
// the exit procedure has run (exactly once, whatever stopped the run).
int RunProgram(Run& run, const std::vector<std::string>& arguments, const char* argv0);

// Closes the current NodeList if open, releases its buffer, and reports that no NodeDiff
// applies any more.
void EndSection(Run& run);
// Lists the section's NodeDiff files already present and clears diffUnpacked.
void ListPreexistingDiffs(Run& run);
// Releases what the run holds; runs once, at every stop. A fatal error inside it (the
// deletion of unpacked copies) replaces the exit code and the clean-up goes on.
void ExitProcedure(Run& run, int& exitCode);

}  // namespace driver
