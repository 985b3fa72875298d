// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The end-to-end harness: a scratch directory tree, a configuration written with the record
// writer, the built dorvane run on it, and its exit code, console transcript and log. The
// scratch directory, the files, the masked log and the small tmpfs are the test support's.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/record.h"
#include "gen/nodelist_gen.h"
#include "support/files.h"
#include "support/log.h"
#include "support/scratch.h"
#include "support/tmpfs.h"

namespace e2e {

using support::FilesIn;
using support::MaskedLog;
using support::ReadFile;
using support::Scratch;
using support::SmallTmpfs;
using support::WriteFile;

// A record with sensible defaults for a scratch tree: one section NODELIST / NODEDIFF,
// NodeListPath root/list/, NodeDiffPath root/in/, FlagPath root/flags/, log root/dorvane.log,
// logging and CRC checking on; the directories are created.
config::ConfigRecord DefaultConfig(const Scratch& scratch);
// DefaultConfig with the one section's NodeList and NodeDiff both named `name` ("tqwnet").
config::ConfigRecord NetworkConfig(const Scratch& scratch, const std::string& name);
// A forward entry as a test configures it.
struct ForwardEntry {
  std::string name;
  std::string address;
  std::uint16_t attribute = 0;
  bool sendTemplate = true;
  std::uint16_t sections = 1;  // the section mask: the first section
};
// Gives the record exactly these forward entries, numbered from 1 in their order.
void SetForwardEntries(config::ConfigRecord& record, const std::vector<ForwardEntry>& entries);
// Writes the record to `file` with the record writer.
void WriteConfig(const config::ConfigRecord& record, const std::string& file);

struct RunOptions {
  std::vector<std::string> arguments;    // default: {"/C" + scratch/dorvane.cfg}
  std::vector<std::string> environment;  // "NAME=value" entries replacing or added to ours
  std::string workingDirectory;          // default: the scratch root
  std::string stdinText;                 // fed to standard input (a pipe, not a terminal)
  bool separateErrors = false;           // standard error into `errors`, not the console
  int timeoutSeconds = 120;
};

struct RunOutcome {
  int exitCode = -1;                      // the exit code, or 128 + signal
  std::string console;                    // standard output, and standard error unless separate
  std::string errors;                     // standard error, when kept separate
  std::vector<std::string> consoleLines;  // console split at '\n'
};

// Runs dorvane with /C scratch/dorvane.cfg under `strace` with `options` (its console to
// scratch/console.out) and answers its exit code: 128 + 9 when strace killed it.
std::optional<int> RunTraced(const std::string& strace, const Scratch& scratch,
                             const std::vector<std::string>& options);

// Runs a binary (default: the built dorvane) and waits for it.
RunOutcome RunBinary(const std::string& binary, const RunOptions& options);
// Writes DefaultConfig-style `record` to scratch/dorvane.cfg and runs dorvane with /C on it.
RunOutcome RunDorvane(const Scratch& scratch, const config::ConfigRecord& record,
                      RunOptions options = {});

// Starts dorvane with /C scratch/dorvane.cfg in the scratch root, without waiting for it: its
// standard input is /dev/null, its console goes to `consoleFile` (/dev/null when empty).
// Answers its process id, or -1 when it cannot be started.
pid_t StartDorvane(const Scratch& scratch, const std::string& consoleFile = "");
// Waits for the process and answers its exit code, or 128 + signal.
int WaitForExit(pid_t pid);

struct TerminalOptions {
  bool background = false;  // in a process group of its own beside the session leader
  std::string waitFor;      // when the console shows this, `keys` are typed (once)
  std::string keys;
  std::vector<std::string> environment;  // "NAME=value" entries replacing or added to ours
};
// Runs dorvane with /C scratch/dorvane.cfg on a pseudo-terminal, so that it has a keyboard;
// appends what it wrote to `console` and returns its exit code. In the background, as
// "dorvane &" in a shell runs it, 254 means the terminal stopped it (SIGTTOU, SIGTTIN).
int RunOnTerminal(const Scratch& scratch, const TerminalOptions& options, std::string& console);

// What a directory tree holds: each entry below `root` by its path relative to it, with what it
// is ("dir", "link -> target", "file: " and its bytes, or "other"). Entries named in `skipped`
// (relative paths) are left out with everything below them. Two states compare equal when
// nothing in the tree was created, removed or changed.
using TreeState = std::map<std::string, std::string>;
TreeState StateOf(const std::filesystem::path& root, const std::vector<std::string>& skipped = {});

// NODELIST.045 in the list directory, and the lines of the NodeDiff that makes NODELIST.052.
struct Week {
  testgen::NodeListText list;
  testgen::WeeklyStep step;
};
Week WriteCurrentList(const Scratch& scratch);
// Packs `lines` as NODEDIFF.052 into a zip archive with the real zip, and answers its bytes.
std::string ZipNodeDiff(const Scratch& scratch, const std::vector<std::string>& lines);
// The real unzip as the first archiver: a zip archive starts with "PK" 3 4.
void UseUnzip(config::ConfigRecord& record);
// True when the real zip and unzip are installed; a test that needs them skips without them,
// saying kZipNeeded.
bool HaveZip();
inline constexpr const char* kZipNeeded = "zip and unzip are needed (scripts/setup installs them)";
// Packs `member` of `directory` into `archive` with the real zip.
void Zip(const std::filesystem::path& directory, const std::string& member,
         const std::string& archive);

// Copies a file of the real data (a path under the realdata folder) into `to`.
void CopyRealData(const std::string& relative, const std::string& to);
std::string RealDataPath(const std::string& relative);
// True when the console transcript holds `line` as one of its lines.
bool HasLine(const RunOutcome& outcome, const std::string& line);
// How many of the console transcript's lines are `line`.
int CountLines(const RunOutcome& outcome, const std::string& line);
// How many of `lines` (a masked log, a part of the console) are `line`.
int CountOf(const std::vector<std::string>& lines, const std::string& line);

}  // namespace e2e
