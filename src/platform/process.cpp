// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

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

}  // namespace

// A bare name is looked up along PATH by posix_spawnp, a name with a '/' is run as it is. On a
// quiet console the program's standard output goes nowhere, as the run's own does; what it
// writes to standard error still reaches the sysop.
// glibc reports a program that cannot be run through the spawn's result (started is false);
// an implementation that reports it only as exit code 127 from the child gives started true
// with exit code 127, which callers treat like any other failing exit code.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  ProgramResult result;
  // The program's name and its arguments (paths among them) reach it in the system's UTF-8.
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(Cp437ToUtf8(program));
  for (const std::string& argument : arguments) {
    words.push_back(Cp437ToUtf8(argument));
  }
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  FlushConsole();
  const bool keyboardWasStarted = KeyboardStarted();
  RestoreKeyboard();

  posix_spawnattr_t attributes;
  const bool haveAttributes = PrepareAttributes(attributes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (ConsoleIsQuiet()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t child = 0;
  const bool searchPath = program.find('/') == std::string::npos;
  const int error = searchPath
                        ? posix_spawnp(&child, words[0].c_str(), &actions,
                                       haveAttributes ? &attributes : nullptr, argv.data(), environ)
                        : posix_spawn(&child, words[0].c_str(), &actions,
                                      haveAttributes ? &attributes : nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (haveAttributes) {
    posix_spawnattr_destroy(&attributes);
  }
  if (error != 0) {
    result.started = false;
    result.startError = error;
  } else {
    result.started = true;
    int status = 0;
    pid_t waited;
    bool passedOn = false;
    do {
      waited = waitpid(child, &status, 0);
      // A stop request is passed on to the program the run waits for, once, so that a hung
      // program cannot keep the run from ending; its exit code then says it was stopped.
      if (waited < 0 && errno == EINTR && BreakFlag() && !passedOn) {
        (void)kill(child, SIGTERM);
        passedOn = true;
      }
    } while (waited < 0 && errno == EINTR);
    result.exitCode = waited == child ? ExitCodeOf(status) : 1;
  }

  if (keyboardWasStarted) {
    StartKeyboard();
  }
  return result;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? Utf8ToCp437Replacing(value) : std::string();
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(Utf8ToCp437Replacing(argv[i]));
  }
  return arguments;
}

bool EnvironmentIsSet(const char* name) {
  return std::getenv(name) != nullptr;
}

// A name that holds a '/' names its file already and is not looked for in the list. A found
// name is returned as it is on disk (letters in the case of the directory entry).
std::optional<std::string> FindAlongPath(const std::string& name, std::string_view directoryList) {
  if (name.empty()) {
    return std::nullopt;
  }
  if (IsRegularFile(name)) {
    return ResolveCase(name);
  }
  if (name.find_first_of("/\\") != std::string::npos) {
    return std::nullopt;
  }
  return FindInDirectories(name, directoryList);
}

std::string PlacesFindAlongPathLooks(const std::string& name, std::string_view directoryList) {
  std::string places = AbsolutePath(name);
  if (name.find_first_of("/\\") == std::string::npos) {
    places += directoryList.empty() ? ", and no directory list to search"
                                    : ", then each directory of " + std::string(directoryList);
  }
  return places;
}

std::optional<std::string> FindInDirectories(const std::string& name,
                                             std::string_view directoryList) {
  std::size_t start = 0;
  while (start <= directoryList.size()) {
    std::size_t end = directoryList.find(':', start);
    if (end == std::string_view::npos) {
      end = directoryList.size();
    }
    std::string directory(directoryList.substr(start, end - start));
    // An empty entry is the current directory.
    if (!directory.empty() && directory.back() != '/') {
      directory += '/';
    }
    const std::string candidate = directory + name;
    if (IsRegularFile(candidate)) {
      return ResolveCase(candidate);
    }
    start = end + 1;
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
