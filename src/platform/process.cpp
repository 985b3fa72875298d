// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

// Starts the program with `actions`; answers 0 and its process id, or the errno of the start.
int Spawn(std::vector<std::string>& words, const posix_spawn_file_actions_t& actions,
          pid_t& child) {
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  const bool haveAttributes = PrepareAttributes(attributes);
  const bool searchPath = words[0].find('/') == std::string::npos;
  const int error = searchPath
                        ? posix_spawnp(&child, words[0].c_str(), &actions,
                                       haveAttributes ? &attributes : nullptr, argv.data(), environ)
                        : posix_spawn(&child, words[0].c_str(), &actions,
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
  std::vector<std::string> words = Words(program, arguments);
  FlushConsole();
  const bool keyboardWasStarted = KeyboardStarted();
  RestoreKeyboard();
  pid_t child = 0;
  result.startError = Spawn(words, actions, child);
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

// A bare name is looked up along PATH by posix_spawnp, a name with a '/' is run as it is. On a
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

std::string PlacesFindAlongPathLooks(const std::string& name, std::string_view directoryList) {
  std::string places = AbsolutePath(name);
  if (name.find_first_of("/\\") == std::string::npos) {
    places += directoryList.empty() ? ", and no directory list to search"
                                    : ", then each directory of " + std::string(directoryList);
  }
  return places;
}

namespace {

// Looks for `name` only in the directories of `directoryList` (an empty entry is the current
// directory), as a shell looks for a command.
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

}  // namespace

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

std::optional<std::string> FindProgram(const std::string& program, std::string_view directoryList) {
  if (program.find('/') != std::string::npos) {
    return FindAlongPath(program, "");
  }
  return FindInDirectories(program, directoryList);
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
