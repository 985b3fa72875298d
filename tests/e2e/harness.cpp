// SPDX-License-Identifier: GPL-2.0-or-later
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "config/layout.h"
#include "support/peers.h"

// Prepares a scratch directory with a configuration and input files, runs the dorvane program on
// it, and collects its output, exit code and changes to the file tree. RunDorvane writes the
// configuration itself and leaves the run to RunBinary, which gathers output through pipes until
// the streams end or time runs out. StartDorvane, RunTraced and RunOnTerminal only name
// dorvane.cfg, so WriteConfig has to have put it in the scratch directory before them.
// StartDorvane returns while its child still runs, and WaitForExit collects that child later.
extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {

// The console texts the tests expect are UTF-8: every run of a test starts in a UTF-8 locale,
// whatever the environment the tests were started in, unless a test gives its own.
[[maybe_unused]] const bool kUtf8Locale = setenv("LC_ALL", "C.UTF-8", 1) == 0;

// The name of a "NAME=value" entry.
std::string_view NameOf(std::string_view entry) {
  // An entry without '=' is its own name: find gives npos, and substr then takes the whole text.
  return entry.substr(0, entry.find('='));
}

// In the pseudo-terminal's session: dorvane itself, or, in the background, dorvane in a process
// group of its own while the session leader keeps the terminal's foreground.
[[noreturn]] void StartOnTerminal(const Scratch& scratch, bool background,
                                  const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" sets A to "b=c".
    const std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  const std::string binary = DORVANE_BINARY;
  const std::string argument = "/C" + scratch.Path("dorvane.cfg");
  // In the foreground case nothing is forked: the 0 sends the session leader itself into the exec
  // branch, so the waiting code further down serves background runs only.
  const pid_t child = background ? fork() : 0;
  if (child == 0) {
    if (background) {
      setpgid(0, 0);
    }
    if (chdir(scratch.Path().c_str()) == 0) {
      execl(binary.c_str(), binary.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    }
    // Reached when chdir or execl fails. _exit ends the forked copy at once, without running the
    // test program's own exit handlers.
    _exit(127);
  }
  int status = 0;
  // WUNTRACED makes the wait return for a stopped child too. A background process that reads from
  // the terminal is normally stopped, not ended, and a plain wait would then hang.
  waitpid(child, &status, WUNTRACED);
  // A stop becomes exit code 254, which RunOnTerminal hands to the test; 253 below stands for a
  // death by signal.
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    _exit(254);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 253);
}

}  // namespace

// Fills a record with one section and creates the directories it names, but writes no
// configuration file.
config::ConfigRecord DefaultConfig(const Scratch& scratch) {
  config::ConfigRecord record;
  record.SysopName = "Test Sysop";
  record.OwnerAddress = "2:280/10";
  record.NodeListPath = scratch.Path("list", true);
  record.NodeDiffPath = scratch.Path("in", true);
  record.FlagPath = scratch.Path("flags", true);
  record.LogFile = scratch.Path("dorvane.log");
  record.LogEnabled = true;
  record.CheckCrc = true;
  record.SectionCount = 1;
  record.SectionNodeList[0] = "NODELIST";
  record.SectionNodeDiff[0] = "NODEDIFF";
  for (const char* dir : {"list", "in", "flags"}) {
    fs::create_directories(scratch.root / dir);
  }
  return record;
}

config::ConfigRecord NetworkConfig(const Scratch& scratch, const std::string& name) {
  config::ConfigRecord record = DefaultConfig(scratch);
  record.SectionNodeList[0] = name;
  record.SectionNodeDiff[0] = name;
  return record;
}

// Fills the slots from 0 and leaves those past the new count untouched. The entries have to fit
// the record's arrays and a one-byte count, so 255 at most.
void SetForwardEntries(config::ConfigRecord& record, const std::vector<ForwardEntry>& entries) {
  record.ForwardCount = static_cast<std::uint8_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    record.ForwardName[i] = entries[i].name;
    record.ForwardAddress[i] = entries[i].address;
    record.ForwardAttribute[i] = entries[i].attribute;
    record.ForwardSendTemplate[i] = entries[i].sendTemplate;
    record.ForwardSections[i] = entries[i].sections;
  }
}

void WriteConfig(const config::ConfigRecord& record, const std::string& file) {
  const config::RecordBytes bytes = config::EncodeRecord(record);
  // Building the string from an iterator range keeps zero bytes, where a C string would end at the
  // first.
  WriteFile(file, std::string(bytes.begin(), bytes.end()));
}

namespace {

// The pointers lead into the strings of texts, so that vector must outlive them and stay
// unchanged. The null at the end is the terminator that argv and envp need.
std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// A final newline adds no empty line, but empty lines between others stay: "a\n\nb\n" gives "a",
// "" and "b". A carriage return remains part of its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Throws if the pipes or the process cannot be made. A timeout is instead recorded as a test
// failure, and the output read so far is still returned.
RunOutcome RunBinary(const std::string& binary, const RunOptions& options) {
  // The pipes are closed on exec: the child gets them only as its standard input, output and
  // error, and the programs it starts see no second copy that would hold the console open.
  int output[2];
  int input[2];
  // The -1 stays when errors are not separate; poll ignores negative descriptors, and the closing
  // loop skips them.
  int errors[2] = {-1, -1};
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0 ||
      (options.separateErrors && pipe2(errors, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  // Without separate errors both streams share one pipe, so console holds them in the order they
  // were written.
  posix_spawn_file_actions_adddup2(&actions, options.separateErrors ? errors[1] : output[1], 2);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  // The test's own entries replace those of the same name.
  std::vector<std::string> env = options.environment;
  // Each inherited entry is checked against the list as it grows. With "LC_ALL=C" in the options,
  // an inherited "LC_ALL=C.UTF-8" is left out.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& own) {
      return NameOf(own) == NameOf(*entry);
    });
    if (!replaced) {
      env.emplace_back(*entry);
    }
  }
  // Taken only once both vectors are complete, since adding a string afterwards could move the
  // others and leave these pointers dangling.
  std::vector<char*> argvPointers = CStrings(argv);
  std::vector<char*> envPointers = CStrings(env);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, binary.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must be closed here: while this process held output[1] open, reading
  // output[0] would never reach the end of the stream.
  close(input[0]);
  close(output[1]);
  if (options.separateErrors) {
    close(errors[1]);
  }
  // posix_spawn returns the error number itself, which is why strerror gets spawned and not errno.
  if (spawned != 0) {
    close(input[1]);
    close(output[0]);
    throw std::runtime_error("cannot start " + binary + ": " + std::strerror(spawned));
  }
  if (!options.stdinText.empty()) {
    (void)!write(input[1], options.stdinText.data(), options.stdinText.size());
  }
  // Closing the write end gives the child end of file after the text, or at once when there is
  // none.
  close(input[1]);

  RunOutcome outcome;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  char buffer[4096];
  // Both streams are read until each has ended, so that neither pipe fills up and stalls.
  pollfd watch[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.console, &outcome.errors};
  const nfds_t streams = options.separateErrors ? 2 : 1;
  while (watch[0].fd >= 0 || (streams == 2 && watch[1].fd >= 0)) {
    // The 200 ms limit brings a silent child back to the deadline check below.
    if (poll(watch, streams, 200) > 0) {
      for (nfds_t i = 0; i < streams; ++i) {
        // Any event counts, not just POLLIN: a hang-up without data leads to a read of 0, which
        // marks the stream as ended.
        if (watch[i].fd < 0 || watch[i].revents == 0) {
          continue;
        }
        const ssize_t got = read(watch[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          close(watch[i].fd);
          watch[i].fd = -1;
        } else {
          into[i]->append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
    // Leaves the loop with descriptors still open for the loop below to close. The killed child is
    // then reaped as 128 + 9 = 137.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << binary << " timed out";
      break;
    }
  }
  for (const pollfd& stream : watch) {
    if (stream.fd >= 0) {
      close(stream.fd);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.consoleLines = SplitLines(outcome.console);
  return outcome;
}

// Writes the configuration afresh on every call. Arguments given by the test replace the default
// /C argument instead of adding to it.
RunOutcome RunDorvane(const Scratch& scratch, const config::ConfigRecord& record,
                      RunOptions options) {
  const std::string configFile = scratch.Path("dorvane.cfg");
  WriteConfig(record, configFile);
  if (options.arguments.empty()) {
    options.arguments = {"/C" + configFile};
  }
  if (options.workingDirectory.empty()) {
    options.workingDirectory = scratch.Path();
  }
  return RunBinary(DORVANE_BINARY, options);
}

// Only the current list goes to disk; the following week's step is derived from it and returned
// for the test to use.
Week WriteCurrentList(const Scratch& scratch) {
  Week week{testgen::GenerateNodeList(21, 150, 1997, 45), {}};
  week.step = testgen::NextWeek(week.list, 22, 4);
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(week.list.lines, true));
  return week;
}

// Returns the archive's bytes, not its path. It needs the zip program, which HaveZip checks for.
std::string ZipNodeDiff(const Scratch& scratch, const std::vector<std::string>& lines) {
  fs::create_directories(scratch.root / "pack");
  WriteFile(scratch.Path("pack/NODEDIFF.052"), testgen::FileBytes(lines));
  Zip(scratch.root / "pack", "NODEDIFF.052", "diff.zip");
  return ReadFile(scratch.Path("pack/diff.zip"));
}

bool HaveZip() {
  return fs::exists("/usr/bin/zip") && fs::exists("/usr/bin/unzip");
}

// Changing into the directory first stores the member under its bare name. The single quotes
// around the paths mean that none may itself contain one.
void Zip(const fs::path& directory, const std::string& member, const std::string& archive) {
  const std::string command =
      "cd '" + directory.string() + "' && /usr/bin/zip -q -X '" + archive + "' '" + member + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

void UseUnzip(config::ConfigRecord& record) {
  record.ArchiverName[0] = "unzip";
  // -o overwrites existing files without asking, so unpacking never waits for an answer.
  record.ArchiverSwitches[0] = "-o -qq";
  record.ArchiverSignature[0] = "504B0304";
  record.ArchiverOffset[0] = 0;
}

std::string RealDataPath(const std::string& relative) {
  return std::string(DORVANE_REALDATA_DIR) + "/" + relative;
}

void CopyRealData(const std::string& relative, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(RealDataPath(relative), to, fs::copy_options::overwrite_existing);
  // copy_file carries the source's permissions over, so a read-only original would give a copy
  // that the run could not change.
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

std::optional<int> RunTraced(const std::string& strace, const Scratch& scratch,
                             const std::vector<std::string>& options) {
  // LeakSanitizer cannot work in a traced process; a sanitized build's leaks show elsewhere.
  std::vector<std::string> arguments{strace, "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0"};
  // The options go before the binary, because strace takes everything after the program's name as
  // that program's arguments.
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(DORVANE_BINARY);
  arguments.push_back("/C" + scratch.Path("dorvane.cfg"));
  return support::RunPeer(arguments, scratch.Path("console.out"));
}

// Maps each relative path to its kind and content, so two snapshots can be compared to see what a
// run changed.
TreeState StateOf(const fs::path& root, const std::vector<std::string>& skipped) {
  TreeState state;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::end(entry); ++entry) {
    const std::string relative = fs::relative(entry->path(), root).string();
    // Whole relative paths are compared: skipping "in" leaves out that directory and all below it,
    // but not "flags/in".
    if (std::find(skipped.begin(), skipped.end(), relative) != skipped.end()) {
      entry.disable_recursion_pending();
      continue;
    }
    // symlink_status does not follow links, so a link is recorded by its target's path, even if
    // that target is missing.
    const fs::file_status status = entry->symlink_status();
    if (fs::is_symlink(status)) {
      state[relative] = "link -> " + fs::read_symlink(entry->path()).string();
    } else if (fs::is_directory(status)) {
      state[relative] = "dir";
    } else if (fs::is_regular_file(status)) {
      state[relative] = "file: " + ReadFile(entry->path());
    } else {
      state[relative] = "other";
    }
  }
  return state;
}

// The whole line has to match; a line that merely contains the text does not count.
bool HasLine(const RunOutcome& outcome, const std::string& line) {
  for (const std::string& candidate : outcome.consoleLines) {
    if (candidate == line) {
      return true;
    }
  }
  return false;
}

int CountLines(const RunOutcome& outcome, const std::string& line) {
  return CountOf(outcome.consoleLines, line);
}

int CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Returns -1 if the process cannot be started; otherwise the caller has to reap it, for example
// with WaitForExit.
pid_t StartDorvane(const Scratch& scratch, const std::string& consoleFile) {
  const std::string console = consoleFile.empty() ? "/dev/null" : consoleFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Duplicating descriptor 1 shares its file offset, so output and errors follow each other
  // instead of overwriting one another.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, scratch.Path().c_str());
  std::string binary = DORVANE_BINARY;
  std::string argument = "/C" + scratch.Path("dorvane.cfg");
  std::array<char*, 3> argv{binary.data(), argument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits without a time limit. Do not pass the -1 of a failed start: waitpid takes that as any
// child.
int WaitForExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Appends to console without clearing it, and gives up after 20 seconds. For a background run the
// code returned is the one chosen by StartOnTerminal.
int RunOnTerminal(const Scratch& scratch, const TerminalOptions& options, std::string& console) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // Does not return, so the forked copy never goes on with the test.
    StartOnTerminal(scratch, options.background, options.environment);
  }
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return -1;
  }
  // With no text to wait for, sent starts as true and no keys are written.
  bool sent = options.waitFor.empty();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[1024];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{master, POLLIN, 0};
    if (poll(&watch, 1, 50) > 0) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) {
        break;  // EIO: the session has ended and closed the terminal
      }
      console.append(buffer, static_cast<std::size_t>(got));
    }
    // Searches all the output so far, as the awaited text may arrive split over two reads.
    if (!sent && console.find(options.waitFor) != std::string::npos) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string& keys = options.keys;
      EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
      sent = true;
    }
  }
  EXPECT_TRUE(sent) << console;
  int status = 0;
  if (std::chrono::steady_clock::now() >= deadline) {
    kill(pid, SIGKILL);
  }
  waitpid(pid, &status, 0);
  // Closed only after the wait, since closing the master side hangs up the terminal and could end
  // a process still finishing.
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace e2e
