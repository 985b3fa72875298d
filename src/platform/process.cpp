// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/signals.h"

extern char** environ;

namespace platform {

namespace {

// The child starts with SIGPIPE at its default (this process ignores it, and an ignored
// signal would be inherited) and with no signal blocked.
bool PrepareAttributes(posix_spawnattr_t& attributes) {
  if (posix_spawnattr_init(&attributes) != 0) {
    return false;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  return true;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);  // as a shell reports a program killed by a signal
  }
  return 1;
}

// The program's name and its arguments (paths among them) reach it in the system's UTF-8.
std::vector<std::string> Words(const std::string& program,
                               const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(Cp437ToUtf8(program));
  for (const std::string& argument : arguments) {
    words.push_back(Cp437ToUtf8(argument));
  }
  return words;
}

// Starts the file `path` (UTF-8) with `actions`, `words` its argument vector; answers 0 and its
// process id, or the errno of the start.
int Spawn(const std::string& path, std::vector<std::string>& words,
          const posix_spawn_file_actions_t& actions, pid_t& child) {
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  const bool haveAttributes = PrepareAttributes(attributes);
  const int error = posix_spawn(&child, path.c_str(), &actions,
                                haveAttributes ? &attributes : nullptr, argv.data(), environ);
  if (haveAttributes) {
    posix_spawnattr_destroy(&attributes);
  }
  return error;
}

// A stop request is passed on to the program the run waits for, once, so that a hung program
// cannot keep the run from ending; its exit code then says it was stopped.
void PassOnBreak(pid_t child, bool& passedOn) {
  if (BreakFlag() && !passedOn) {
    (void)kill(child, SIGTERM);
    passedOn = true;
  }
}

int WaitForExit(pid_t child, bool& passedOn) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
    if (waited < 0 && errno == EINTR) {
      PassOnBreak(child, passedOn);
    }
  } while (waited < 0 && errno == EINTR);
  return waited == child ? ExitCodeOf(status) : 1;
}

// What a program writes to one of its two streams: the read end of its pipe and the
// descriptor the bytes are passed on to (-1: nowhere).
struct Stream {
  int from = -1;
  int to = -1;
  bool shown = true;
};

void WriteAll(int to, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(to, bytes, size);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;  // the console is gone; the bytes are still kept
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

// Keeps the last kKeptOutput bytes of `text` after `bytes` was added.
void Keep(std::string& text, const char* bytes, std::size_t size) {
  text.append(bytes, size);
  if (text.size() > kKeptOutput) {
    text.erase(0, text.size() - kKeptOutput);
  }
}

// Reads what the program writes, passing each piece on as it comes, until it has ended and
// its streams hold nothing more. A process it left behind that keeps them open does not keep
// the run waiting. Answers its exit code.
int RelayUntilExit(std::array<Stream, 2>& streams, pid_t child, KeptOutput& kept, bool& passedOn) {
  for (const Stream& stream : streams) {
    (void)fcntl(stream.from, F_SETFL, fcntl(stream.from, F_GETFL) | O_NONBLOCK);
  }
  std::optional<int> exitCode;
  char buffer[4096];
  for (;;) {
    std::array<pollfd, 2> watch{};
    std::array<Stream*, 2> of{};
    nfds_t count = 0;
    for (Stream& stream : streams) {
      if (stream.from >= 0) {
        of[count] = &stream;
        watch[count++] = {stream.from, POLLIN, 0};
      }
    }
    if (count == 0) {
      return exitCode ? *exitCode : WaitForExit(child, passedOn);
    }
    // Once the program has ended, what is left in the pipes is read without waiting.
    const int ready = poll(watch.data(), count, exitCode ? 0 : 100);
    if (ready < 0 && errno == EINTR) {
      PassOnBreak(child, passedOn);
      continue;
    }
    if (ready <= 0 && exitCode) {
      return *exitCode;
    }
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
      if (watch[i].revents == 0) {
        continue;
      }
      Stream& stream = *of[i];
      const ssize_t got = read(stream.from, buffer, sizeof buffer);
      if (got < 0) {
        continue;  // EINTR or EAGAIN: looked at again
      }
      if (got == 0) {
        close(stream.from);
        stream.from = -1;
        continue;
      }
      const auto size = static_cast<std::size_t>(got);
      if (stream.to >= 0) {
        WriteAll(stream.to, buffer, size);
      }
      Keep(kept.output, buffer, size);
      if (!stream.shown) {
        Keep(kept.unshown, buffer, size);
      }
    }
    int status = 0;
    if (!exitCode && waitpid(child, &status, WNOHANG) == child) {
      exitCode = ExitCodeOf(status);
    }
  }
}

// Runs the program with its descriptors as `actions` arranges them, the terminal's mode restored
// meanwhile; `wait` waits for it once it has started and answers its exit code.
template <typename Wait>
ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                  const posix_spawn_file_actions_t& actions, Wait wait) {
  ProgramResult result;
  const std::optional<std::string> found =
      FindProgram(program, ProgramSearchPath(EnvironmentIfSet("PATH")));
  if (!found) {
    result.startError = ENOENT;
    return result;
  }
  std::vector<std::string> words = Words(program, arguments);
  FlushConsole();
  const bool keyboardWasStarted = KeyboardStarted();
  RestoreKeyboard();
  pid_t child = 0;
  result.startError = Spawn(Cp437ToUtf8(*found), words, actions, child);
  result.started = result.startError == 0;
  if (result.started) {
    result.exitCode = wait(child);
  }
  if (keyboardWasStarted) {
    StartKeyboard();
  }
  return result;
}

void CloseAll(std::initializer_list<int*> ends) {
  for (int* end : ends) {
    if (*end >= 0) {
      close(*end);
      *end = -1;
    }
  }
}

}  // namespace

// The file started is the one FindProgram finds, which dorvane-cfg check asks too. On a
// quiet console the program's standard output goes nowhere, as the run's own does; what it
// writes to standard error still reaches the sysop.
// glibc reports a program that cannot be run through the spawn's result (started is false);
// an implementation that reports it only as exit code 127 from the child gives started true
// with exit code 127, which callers treat like any other failing exit code.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (ConsoleIsQuiet()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const ProgramResult result = Run(program, arguments, actions, [](pid_t child) {
    bool passedOn = false;
    return WaitForExit(child, passedOn);
  });
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

// The pipes are closed on exec: the program gets them only as its standard output and error,
// and the programs it starts in turn see no second copy that would hold them open.
ProgramResult RunProgramKeepingOutput(const std::string& program,
                                      const std::vector<std::string>& arguments, KeptOutput& kept) {
  kept = KeptOutput{};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
    CloseAll({&output[0], &output[1], &errors[0], &errors[1]});
    return RunProgram(program, arguments);  // without pipes its output is at least shown
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  const bool quiet = ConsoleIsQuiet();
  const ProgramResult result = Run(program, arguments, actions, [&](pid_t child) {
    CloseAll({&output[1], &errors[1]});  // the program's ends are its own now
    std::array<Stream, 2> streams{
        {{output[0], quiet ? -1 : STDOUT_FILENO, !quiet}, {errors[0], STDERR_FILENO, true}}};
    bool passedOn = false;
    const int exitCode = RelayUntilExit(streams, child, kept, passedOn);
    output[0] = streams[0].from;
    errors[0] = streams[1].from;
    return exitCode;
  });
  posix_spawn_file_actions_destroy(&actions);
  CloseAll({&output[0], &output[1], &errors[0], &errors[1]});
  return result;
}

std::string Environment(const char* name) {
  return EnvironmentIfSet(name).value_or("");
}

std::optional<std::string> EnvironmentIfSet(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return Utf8ToCp437Replacing(value);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(Utf8ToCp437Replacing(argv[i]));
  }
  return arguments;
}

std::string PlacesFindAlongPathLooks(const std::string& name, std::string_view directoryList) {
  std::string places = AbsolutePath(name);
  if (name.find_first_of("/\\") == std::string::npos) {
    places += directoryList.empty() ? ", and no directory list to search"
                                    : ", then each directory of " + std::string(directoryList);
  }
  return places;
}

namespace {

// The directories of `directoryList` split at ':', each ending in '/'; an empty entry is the
// current directory, "./", as a shell takes it.
std::vector<std::string> DirectoriesOf(std::string_view directoryList) {
  std::vector<std::string> directories;
  std::size_t start = 0;
  while (start <= directoryList.size()) {
    std::size_t end = directoryList.find(':', start);
    if (end == std::string_view::npos) {
      end = directoryList.size();
    }
    std::string directory(directoryList.substr(start, end - start));
    if (directory.empty()) {
      directory = "./";
    } else if (directory.back() != '/') {
      directory += '/';
    }
    directories.push_back(std::move(directory));
    start = end + 1;
  }
  return directories;
}

// A name found in the current directory is started from there, never looked for again.
std::string WithDirectory(std::string name) {
  return name.find('/') == std::string::npos ? "./" + name : name;
}

// The kind of the file `name` names exactly as written, in UTF-8: no case is resolved.
bool IsRegularFileAsWritten(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// A name that holds a '/' names its file already and is not looked for in the list. A found
// name is returned as it is on disk (letters in the case of the directory entry).
std::optional<std::string> FindAlongPath(const std::string& name, std::string_view directoryList) {
  if (name.empty()) {
    return std::nullopt;
  }
  if (IsRegularFile(name)) {
    return WithDirectory(ResolveCase(name));
  }
  if (name.find_first_of("/\\") != std::string::npos) {
    return std::nullopt;
  }
  for (const std::string& directory : DirectoriesOf(directoryList)) {
    const std::string candidate = directory + name;
    if (IsRegularFile(candidate)) {
      return ResolveCase(candidate);
    }
  }
  return std::nullopt;
}

std::string ProgramSearchPath(const std::optional<std::string>& path) {
  return path ? *path : std::string(kDefaultProgramPath);
}

// execvp tries each directory's file in turn and goes on past one that is missing or that it
// may not execute; a regular file this process may execute is what it starts.
std::optional<std::string> FindProgram(const std::string& program, std::string_view directoryList) {
  if (program.empty()) {
    return std::nullopt;
  }
  if (program.find('/') != std::string::npos) {
    return IsRegularFileAsWritten(Cp437ToUtf8(program)) ? std::optional(program) : std::nullopt;
  }
  for (const std::string& directory : DirectoriesOf(directoryList)) {
    const std::string candidate = directory + program;
    const std::string onDisk = Cp437ToUtf8(candidate);
    if (IsRegularFileAsWritten(onDisk) && access(onDisk.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

bool IsExecutable(std::string_view name) {
  return access(DiskPath(name).c_str(), X_OK) == 0;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') {
      ++at;
    }
    const std::size_t begin = at;
    while (at < text.size() && text[at] != ' ') {
      ++at;
    }
    if (at > begin) {
      words.emplace_back(text.substr(begin, at - begin));
    }
  }
  return words;
}

}  // namespace platform
