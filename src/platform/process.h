// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Programs: started with posix_spawn from an argument vector and waited for, never through a
// shell unless the command processor is the program itself. The environment's values.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The longest single argument a started program is given, in bytes of its UTF-8 form: the
// kernel's limit of 32 pages (MAX_ARG_STRLEN), less the NUL, for the smallest page of 4,096.
inline constexpr std::size_t kLongestArgument = 32 * 4096 - 1;

struct ProgramResult {
  bool started = false;  // false: the program could not be started at all
  int startError = 0;    // errno of a failed start
  int exitCode = 0;      // the exit code; a program killed by a signal gives 128 + signal
};

// Runs the file FindProgram finds for `program` (a path, or a bare name looked for along
// ProgramSearchPath of this process's PATH) with `arguments` (not including argv[0], which is
// `program` as given), both in CP437 and handed to it in UTF-8, and waits for it; a program
// not found is not started (ENOENT). The terminal's mode is restored while it runs. A break
// while it runs is passed on to it as SIGTERM.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// What RunProgramKeepingOutput keeps of a program's output: at most this much, the end of it.
inline constexpr std::size_t kKeptOutput = 16384;
struct KeptOutput {
  std::string output;   // both streams, in the order the bytes came
  std::string unshown;  // the part that did not reach the console: standard output when quiet
};

// RunProgram, keeping what the program writes: its standard output and standard error reach
// the console through pipes, piece by piece as they come, where RunProgram sends them
// (standard output nowhere on a quiet console), and the end of both is kept in `kept`. Without
// the pipes the program runs as RunProgram runs it and nothing is kept.
ProgramResult RunProgramKeepingOutput(const std::string& program,
                                      const std::vector<std::string>& arguments, KeptOutput& kept);

// The value of an environment variable in CP437 (a character with no CP437 form reads as '?');
// empty when unset.
std::string Environment(const char* name);
// The same, or nothing when the variable is unset.
std::optional<std::string> EnvironmentIfSet(const char* name);
// The arguments after the program's own name, in CP437 as Environment converts them.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Looks for `name` as given (relative to the current directory), then in each directory of
// `directoryList` split at ':' (an empty entry is the current directory), its letters matched
// without regard to case; the first regular file found is returned as its path on disk, with
// "./" before a name found in the current directory, so that it is started from there.
std::optional<std::string> FindAlongPath(const std::string& name, std::string_view directoryList);
// Where FindAlongPath looks, for a message: "/home/ftn/unzip, then each directory of
// /usr/bin:/bin" (the name taken from the current directory), or the name alone when it holds a
// directory.
std::string PlacesFindAlongPathLooks(const std::string& name, std::string_view directoryList);
// The directories a started program is looked for in: PATH when it is set (an empty PATH is
// the current directory alone), else the C library's default for an unset PATH,
// kDefaultProgramPath, as execvp and posix_spawnp take it.
inline constexpr std::string_view kDefaultProgramPath = "/bin:/usr/bin";
std::string ProgramSearchPath(const std::optional<std::string>& path);
// The file RunProgram starts for `program` when the directories searched are `directoryList`
// (ProgramSearchPath), by the rule of execvp and posix_spawnp: the name is taken exactly as
// written (its case as it is, a backslash no separator); a name with a '/' is that file, when
// it is a regular file; a bare name is the first regular file this process may execute in the
// directories of the list, in their order, the others passed over (an empty entry is the
// current directory, and a file found there is answered as "./NAME"). Nothing when there is
// none.
std::optional<std::string> FindProgram(const std::string& program, std::string_view directoryList);
// True when this process may run the file `name`.
bool IsExecutable(std::string_view name);

// Splits a command text at blanks (runs of blanks are one separator, no quoting).
std::vector<std::string> SplitAtBlanks(std::string_view text);

}  // namespace platform
