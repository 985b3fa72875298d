// SPDX-License-Identifier: GPL-2.0-or-later
// The programs a run starts, the NodeList compiler (directly or through the command processor)
// and the unpackers, through the built dorvane and dorvane-cfg: for each PATH, COMSPEC and tree
// the check finds a program exactly when the run starts it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::perms kRunnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
const fs::perms kNotRunnable = fs::perms::owner_read | fs::perms::owner_write;

// A program that leaves the file `mark` behind when it runs.
void WriteProgram(const std::string& path, const std::string& mark, fs::perms mode) {
  WriteFile(path, "#!/bin/sh\necho ran >" + mark + "\n");
  fs::permissions(path, mode);
}

// A command processor for COMSPEC: a shell under another name.
void WriteShell(const std::string& path) {
  WriteFile(path, "#!/bin/sh\nexec /bin/sh \"$@\"\n");
  fs::permissions(path, kRunnable);
}

struct ProgramCase {
  const char* what;
  std::optional<std::string> path;     // PATH, the scratch root written ROOT; nothing: unset
  std::optional<std::string> comspec;  // COMSPEC; nothing: unset
  std::string key;                     // the check's key of the program
  std::function<void(const Scratch&, config::ConfigRecord&)> prepare;
  bool starts;  // the run starts it, and the check finds it
};

std::string WithRoot(std::string text, const Scratch& scratch) {
  for (std::size_t at; (at = text.find("ROOT")) != std::string::npos;) {
    text.replace(at, 4, scratch.Path());
  }
  return text;
}

// `binary` with `arguments` in the scratch root, with the case's PATH and COMSPEC.
RunOutcome RunWith(const ProgramCase& c, const Scratch& scratch, const std::string& binary,
                   const std::vector<std::string>& arguments) {
  RunOptions options;
  std::vector<std::string> settings;  // after env's options
  for (const auto& [name, value] : {std::pair{"PATH", c.path}, std::pair{"COMSPEC", c.comspec}}) {
    if (value) {
      settings.push_back(std::string(name) + "=" + WithRoot(*value, scratch));
    } else {
      options.arguments.insert(options.arguments.end(), {"-u", name});
    }
  }
  options.arguments.insert(options.arguments.end(), settings.begin(), settings.end());
  options.arguments.push_back(binary);
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.workingDirectory = scratch.Path();
  options.separateErrors = true;
  return RunBinary("/usr/bin/env", options);
}

// The lines of the check's output about the case's program.
std::vector<std::string> ProblemsOf(const RunOutcome& check, const std::string& file,
                                    const std::string& key) {
  std::vector<std::string> problems;
  for (const std::string& line : check.consoleLines) {
    if (line.starts_with(file + ": " + key + ":")) {
      problems.push_back(line);
    }
  }
  return problems;
}

// A list that a NodeDiff updates, so that the compiler runs, with `command` as the compiler.
void Compiles(const Scratch& scratch, config::ConfigRecord& record, const std::string& command) {
  const Week week = WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
  record.CompilerCommand = command;
}

// A packed NodeDiff, unpacked by the program `name`.
void Unpacks(const Scratch& scratch, config::ConfigRecord& record, const std::string& name) {
  WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.Z52"), std::string("PK\x03\x04", 4) + "packed");
  UseUnzip(record);
  record.ArchiverName[0] = name;
}

TEST(Programs, TheCheckFindsAProgramExactlyWhenTheRunStartsIt) {
  const std::string compiled = "ROOT/compiled";
  const std::string unpacked = "ROOT/unpacked";
  const std::vector<ProgramCase> cases = {
      // The compiler named as a program file is started directly.
      {"a program file along PATH, past one it may not execute", "ROOT/one:ROOT/two", std::nullopt,
       "CompilerCommand",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteProgram(s.Path("one/nlcomp.exe"), WithRoot(compiled, s), kNotRunnable);
         WriteProgram(s.Path("two/nlcomp.exe"), WithRoot(compiled, s), kRunnable);
         Compiles(s, r, "nlcomp.exe -q");
       },
       true},
      {"a program file in the current directory, PATH unset", std::nullopt, std::nullopt,
       "CompilerCommand",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteProgram(s.Path("nlcomp.exe"), WithRoot(compiled, s), kRunnable);
         Compiles(s, r, "nlcomp.exe");
       },
       false},
      {"a program file in the current directory, an empty entry in PATH", "/usr/bin:", std::nullopt,
       "CompilerCommand",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteProgram(s.Path("nlcomp.exe"), WithRoot(compiled, s), kRunnable);
         Compiles(s, r, "nlcomp.exe");
       },
       true},
      {"a program file named in another case", "ROOT/two", std::nullopt, "CompilerCommand",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteProgram(s.Path("two/nlcomp.exe"), WithRoot(compiled, s), kRunnable);
         Compiles(s, r, "NLCOMP.EXE");
       },
       false},
      // Any other command goes to the command processor: COMSPEC, or /bin/sh.
      {"a bare COMSPEC along PATH", "ROOT/two", "mysh", "CompilerCommand (COMSPEC)",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteShell(s.Path("two/mysh"));
         Compiles(s, r, "echo ran >" + WithRoot(compiled, s));
       },
       true},
      {"a bare COMSPEC in the current directory, PATH unset", std::nullopt, "mysh",
       "CompilerCommand (COMSPEC)",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteShell(s.Path("mysh"));
         Compiles(s, r, "echo ran >" + WithRoot(compiled, s));
       },
       false},
      {"a COMSPEC with a directory that is missing", "/usr/bin:/bin", "/nonexistent/sh",
       "CompilerCommand (COMSPEC)",
       [&](const Scratch& s, config::ConfigRecord& r) {
         Compiles(s, r, "echo ran >" + WithRoot(compiled, s));
       },
       false},
      {"no COMSPEC: /bin/sh, whatever PATH holds", "ROOT/two", std::nullopt,
       "CompilerCommand (command processor)",
       [&](const Scratch& s, config::ConfigRecord& r) {
         Compiles(s, r, "echo ran >" + WithRoot(compiled, s));
       },
       true},
      // An unpacker is looked for as given first, in any case, and is the first file found.
      {"an unpacker in the current directory, PATH unset", std::nullopt, std::nullopt,
       "Archiver[1].Name",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteProgram(s.Path("myunzip"), WithRoot(unpacked, s), kRunnable);
         Unpacks(s, r, "myunzip");
       },
       true},
      {"an unpacker along PATH in another case", "ROOT/one:ROOT/two", std::nullopt,
       "Archiver[1].Name",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteProgram(s.Path("two/myunzip"), WithRoot(unpacked, s), kRunnable);
         Unpacks(s, r, "MYUNZIP");
       },
       true},
      {"an unpacker along PATH that may not be executed", "ROOT/one:ROOT/two", std::nullopt,
       "Archiver[1].Name",
       [&](const Scratch& s, config::ConfigRecord& r) {
         WriteProgram(s.Path("one/myunzip"), WithRoot(unpacked, s), kNotRunnable);
         WriteProgram(s.Path("two/myunzip"), WithRoot(unpacked, s), kRunnable);
         Unpacks(s, r, "myunzip");
       },
       false},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    fs::create_directories(scratch.root / "one");
    fs::create_directories(scratch.root / "two");
    c.prepare(scratch, record);
    const std::string file = scratch.Path("dorvane.cfg");
    WriteConfig(record, file);

    const RunOutcome check = RunWith(c, scratch, DORVANE_CFG_BINARY, {"check", file});
    const std::vector<std::string> problems = ProblemsOf(check, file, c.key);
    EXPECT_EQ(problems.empty(), c.starts) << check.console;
    const RunOutcome run = RunWith(c, scratch, DORVANE_BINARY, {"/C" + file});
    const bool ran = fs::exists(scratch.root / "compiled") || fs::exists(scratch.root / "unpacked");
    EXPECT_EQ(ran, c.starts) << run.console << run.errors;
  }
}

}  // namespace
}  // namespace e2e
