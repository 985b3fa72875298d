// SPDX-License-Identifier: GPL-2.0-or-later
#include "cfg/check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cfg/commands.h"
#include "config/layout.h"
#include "support/scratch.h"
#include "support/tmpfs.h"

namespace cfgtool {
namespace {

namespace fs = std::filesystem;

// A scratch tree a run could work in: its directories, and a PATH of one directory with an
// unpacker and a compiler in it.
class CheckTest : public support::ScratchTest {
 protected:
  // Runs before each test on a new scratch directory. The cases inside one test share this tree,
  // so what one case makes is still there for the next.
  void SetUp() override {
    for (const char* dir : {"list", "in", "flags", "moved", "bin"}) {
      fs::create_directories(At(dir));
    }
    for (const char* program : {"bin/unzip", "bin/nlcomp"}) {
      MakeFile(program, "#!/bin/sh\n");
      // MakeFile writes a plain file; without the execute permission the check would find both
      // programs and report them as not executable.
      fs::permissions(At(program), fs::perms::owner_all);
    }
    MakeFile("bin/notrun", "not a program");
    MakeFile("forward.txt", "The NodeDiff of this week.\r\n");
    // Readable but not executable: the search finds it, so Runnable reports the full path of the
    // file and not the name as configured, which it quotes when nothing is found.
    fs::permissions(At("bin/notrun"), fs::perms::owner_read);
    context.path = At("bin");
    // Sound() names no log file, so the name is completed from this directory. No log exists there
    // yet, and the check asks whether the directory is writable instead.
    context.programDirectory = dir_;
  }

  // Returned by value, so a test can spoil its own copy. The values turn on as many checks as they
  // can: a check whose condition is off would pass without having looked at anything.
  config::ConfigRecord Sound() const {
    config::ConfigRecord record;
    record.OwnerAddress = "2:280/10";
    record.CompilerCommand = "nlcomp -q";
    record.NodeListPath = At("list/");
    record.NodeDiffPath = At("in/");
    record.MoveDiffPath = At("moved/");
    record.FlagPath = At("flags/");
    record.LogEnabled = true;
    record.UseBusyFlag = true;
    record.ArchiverName[0] = "unzip";
    // The signature is what puts the entry in use; a name without one is passed over.
    record.ArchiverSignature[0] = "504B0304";
    record.SectionCount = 1;
    // No list is ever put into list/, so Destinations() finds no current list for the section and
    // adds nothing about the forward's address.
    record.SectionNodeList[0] = "NODELIST";
    record.SectionNodeDiff[0] = "NODEDIFF";
    // ForwardSections is left alone here; the cases about the attached file set it themselves to
    // choose whether the entry serves section 1.
    record.ForwardCount = 1;
    record.NetmailPath = At("in/");
    record.ForwardAddress[0] = "2:280/1";
    record.ForwardSendTemplate[0] = true;
    record.ForwardTemplate = At("forward.txt");
    return record;
  }

  CheckContext context;
};

TEST_F(CheckTest, ASoundConfigurationHasNoProblems) {
  EXPECT_EQ(CheckRecord(Sound(), context, false), std::vector<std::string>{});

  // The same through the command, from the binary record.
  const config::RecordBytes bytes = config::EncodeRecord(Sound());
  // Built from both iterators because the record holds zero bytes, at which a C string would end.
  // The name does not end in .toml, so the command reads it as the binary record and checks the
  // signatures as well.
  MakeFile("dorvane.cfg", std::string(bytes.begin(), bytes.end()));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(CheckCommand(At("dorvane.cfg"), context, out, err), kExitOk);
  EXPECT_EQ(out.str(), At("dorvane.cfg") + ": no problems found\n");
  EXPECT_EQ(err.str(), "");
}

// Each fault of a configuration that a run would stop at, or silently pass over, is named with
// its key.
TEST_F(CheckTest, EachProblemIsNamedWithItsKey) {
  // `change` spoils one thing in a sound record; an empty `problem` means that the record must
  // still pass.
  struct Case {
    std::function<void(config::ConfigRecord&)> change;
    std::string problem;
  };
  const std::string path = " is not found along PATH (" + At("bin") + ")";
  const std::string notAddress =
      " is not a FidoNet address (zone:net/node.point, each part 0 to 65535)";
  const std::vector<Case> cases = {
      {.change = [&](auto& r) { r.NodeListPath = At("gone/"); },
       .problem = "NodeListPath: \"" + At("gone/") + "\" is no directory"},
      {.change = [&](auto& r) { r.NodeDiffPath = At("bin/unzip/"); },
       .problem = "NodeDiffPath: \"" + At("bin/unzip/") + "\" is no directory"},
      {.change = [&](auto& r) { r.FlagPath = At("noflags/"); },
       .problem = "FlagPath: \"" + At("noflags/") + "\" is no directory"},
      {.change = [&](auto& r) { r.MoveDiffPath = At("nomove/"); },
       .problem = "MoveDiffPath: \"" + At("nomove/") + "\" is no directory"},
      {.change = [&](auto& r) { r.NetmailPath = At("nonet/"); },
       .problem = "NetmailPath: \"" + At("nonet/") + "\" is no directory"},
      {.change = [&](auto& r) { r.LogFile = At("logs/"); },
       .problem = "LogFile: \"" + At("logs/") + "\" is no directory"},
      {.change = [&](auto& r) { r.ArchiverName[0] = "unarj"; },
       .problem = "Archiver[1].Name: \"unarj\"" + path},
      {.change = [&](auto& r) { r.ArchiverName[2] = "notrun", r.ArchiverSignature[2] = "60EA"; },
       .problem = "Archiver[3].Name: \"" + At("bin/notrun") + "\" is not executable"},
      {.change = [&](auto& r) { r.ArchiverSignature[0] = "504b0304"; },
       .problem =
           "Archiver[1].Signature: \"504b0304\" is not hexadecimal with two upper-case digits per "
           "byte"},
      {.change = [&](auto& r) { r.CompilerCommand = "  crashlist /var/nodelist"; },
       .problem = "CompilerCommand: \"crashlist\"" + path},
      {.change = [&](auto& r) { r.CompilerCommand = At("nodir/nlcomp"); },
       .problem = "CompilerCommand: \"" + At("nodir/nlcomp") + "\"" + path},
      {.change = [&](auto& r) { r.OwnerAddress = "2:280"; },
       .problem = ""},  // a node number alone: valid
      {.change = [&](auto& r) { r.OwnerAddress = "fido"; },
       .problem = "OwnerAddress: \"fido\"" + notAddress},
      {.change = [&](auto& r) { r.ForwardAddress[0] = "2:280/1@fidonet"; },
       .problem = "Forward[1].Address: \"2:280/1@fidonet\"" + notAddress},
      // A part beyond a word names no system: 65546 is not 10 (the run skips the entry).
      {.change = [&](auto& r) { r.ForwardAddress[0] = "2:280/65546"; },
       .problem = "Forward[1].Address: \"2:280/65546\"" + notAddress},
      {.change = [&](auto& r) { r.OwnerAddress = "70000:280/1"; },
       .problem = "OwnerAddress: \"70000:280/1\"" + notAddress},
      {.change = [&](auto& r) { r.OwnerAddress = "2:280/-1"; },
       .problem = "OwnerAddress: \"2:280/-1\"" + notAddress},
      {.change = [&](auto& r) { r.ForwardTemplate = At("none.txt"); },
       .problem = "ForwardTemplate: \"" + At("none.txt") +
                  "\" cannot be read (No such file or directory)"},
      {.change = [&](auto& r) { r.SectionNodeDiff[0] = ""; },
       .problem = "Section[1].NodeDiff: empty"},
      {.change = [&](auto& r) { r.SectionCount = 0; },
       .problem = "SectionCount: 0: no section is worked on"},
      {.change =
           [&](auto& r) {
             // The path quoted in the message has 100 characters: 15 for the scratch directory
             // with its slash, 72 for the name, 1 for the slash and 12 for NODEDIFF.NNN. That is
             // beyond the 72 of a subject.
             r.MoveDiffPath = At(std::string(72, 'm') + "/");
             // The directory has to exist, or Directories() would add a problem of its own and the
             // case would have two.
             fs::create_directories(r.MoveDiffPath);
             // Makes the entry serve section 1, the only section of the record; AttachedPaths()
             // names no file for a section that is not served.
             r.ForwardSections[0] = 1;
           },
       .problem =
           "MoveDiffPath: \"" + At(std::string(72, 'm') + "/NODEDIFF.NNN") +
           "\" would be the attached file of Section[1] and is longer than the 72 characters a "
           "message's subject holds (shorten the path, or set DirectOutbound)"},
      {.change =
           [&](auto& r) {
             // The path is only 34 characters long, so the control character alone is the reason
             // for the refusal.
             r.MoveDiffPath = At("moved\x01/");
             fs::create_directories(r.MoveDiffPath);
             r.ForwardSections[0] = 1;
             // An outbound lifts the limit on the length but not the ban on control characters, so
             // the problem has to appear even with this set.
             r.DirectOutbound = true;
           },
       .problem =
           "MoveDiffPath: \"" + At("moved\x01/NODEDIFF.NNN") +
           "\" would be the attached file of Section[1] and holds a control character, which no "
           "message can name"},
      // Not for an outbound, whose flow file takes any path, nor for a section no entry serves.
      {.change =
           [&](auto& r) {
             // As long as the path in the case with 'm', 100 characters; DirectOutbound makes the
             // difference.
             r.MoveDiffPath = At(std::string(72, 'o') + "/");
             fs::create_directories(r.MoveDiffPath);
             r.ForwardSections[0] = 1;
             r.DirectOutbound = true;
           },
       .problem = ""},
      {.change =
           [&](auto& r) {
             r.MoveDiffPath = At(std::string(72, 'u') + "/");
             fs::create_directories(r.MoveDiffPath);
             // The record has section 1 only and this entry does not serve it, so the long path is
             // never looked at.
             r.ForwardSections[0] = 2;
           },
       .problem = ""},
  };
  for (const Case& c : cases) {
    // A new record for each case, so that the changes do not add up.
    config::ConfigRecord record = Sound();
    c.change(record);
    // No problem is an empty vector, not a vector holding one empty string.
    const std::vector<std::string> expected =
        c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem};
    // The whole list is compared, so a fault must not draw a second problem after it. With the
    // owner "fido", for example, Forwards() still holds and the destination is parsed against a
    // default owner, which leaves just the OwnerAddress problem.
    EXPECT_EQ(CheckRecord(record, context, false), expected);
  }

  // What is not used is not looked at: an entry without a signature, a forward address beyond
  // the count, the directories of a run that deletes the NodeDiff or keeps no log.
  config::ConfigRecord unused = Sound();
  // unrar is not in bin/, so the entry would be reported if it were looked at.
  unused.ArchiverName[1] = "unrar";
  unused.ForwardAddress[1] = "bad";
  // This one flag ends both the moving and the forwarding, which is why the missing MoveDiffPath,
  // NetmailPath and template below go unreported. Addresses() does not ask Forwards(): the first
  // forward address is still checked and has to be valid.
  unused.DeleteNodeDiff = true;
  unused.MoveDiffPath = At("nomove/");
  unused.NetmailPath = At("nonet/");
  unused.LogEnabled = false;
  unused.LogFile = At("logs/");
  unused.ForwardTemplate = At("none.txt");
  EXPECT_EQ(CheckRecord(unused, context, false), std::vector<std::string>{});
  // The signature of a TOML file is pointed out by the reader, with its line.
  unused.ArchiverSignature[0] = "504b";
  EXPECT_EQ(CheckRecord(unused, context, true), std::vector<std::string>{});
}

// The compiler is looked for as a run starts it: a program file directly, any other command
// through the command processor, both found as a started program is found.
TEST_F(CheckTest, TheCompilerIsLookedForAsARunStartsIt) {
  struct Case {
    std::string command;
    std::string comspec;
    std::vector<std::string> problems;
    std::optional<std::string> path = "bin";  // under the scratch directory; nothing: unset
  };
  const std::string path = " is not found along PATH (" + At("bin") + ")";
  // The expected problems stand in the order in which CheckRecord makes its checks, the archivers
  // before the compiler. In the last case sh is found in the C library's directories, so the
  // command processor adds no third problem.
  const std::vector<Case> cases = {
      {.command = "nlcomp -q", .comspec = "", .problems = {}},  // through /bin/sh
      {.command = "nlcomp -q", .comspec = At("bin/nlcomp"), .problems = {}},
      {.command = "nlcomp -q", .comspec = "nlcomp", .problems = {}},  // a bare name along PATH
      {.command = "nlcomp -q",
       .comspec = At("bin/notrun"),
       .problems = {"CompilerCommand (COMSPEC): \"" + At("bin/notrun") + "\" is not executable"}},
      {.command = "nlcomp -q",
       .comspec = "cmd.exe",
       .problems = {"CompilerCommand (COMSPEC): \"cmd.exe\"" + path}},
      // A program file starts without the command processor, whatever COMSPEC says.
      {.command = "NOCOMP.EXE /Q",
       .comspec = "cmd.exe",
       .problems = {"CompilerCommand: \"NOCOMP.EXE\"" + path}},
      {.command = "nlcomp.exe", .comspec = "cmd.exe", .problems = {}},
      // For a started program an unset PATH is the C library's directories (where sh is), for
      // an unpacker no directory at all.
      {.command = "nlcomp -q",
       .comspec = "sh",
       .problems = {"Archiver[1].Name: \"unzip\" is not found along PATH ()",
                    "CompilerCommand: \"nlcomp\" is not found along PATH (/bin:/usr/bin)"},
       .path = std::nullopt},
  };
  // With this file the command nlcomp.exe passes although its COMSPEC, cmd.exe, is nowhere to be
  // found: a direct start never looks for the command processor.
  MakeFile("bin/nlcomp.exe", "#!/bin/sh\n");
  fs::permissions(At("bin/nlcomp.exe"), fs::perms::owner_all);
  for (const Case& c : cases) {
    config::ConfigRecord record = Sound();
    record.CompilerCommand = c.command;
    // The context belongs to the fixture and outlives the case, so both fields are set every time;
    // otherwise a case would run with the COMSPEC or PATH of the one before.
    context.comspec = c.comspec;
    context.path = c.path ? std::optional(At(*c.path)) : std::nullopt;
    EXPECT_EQ(CheckRecord(record, context, false), c.problems) << c.command << " " << c.comspec;
  }
}

TEST_F(CheckTest, ADirectoryOnAReadOnlyDiskIsNotWritable) {
  // A read-only mount is used because permission bits do not hold back root. Being local, it is
  // unmounted before the fixture removes the scratch directory. Without the right to mount, the
  // constructor moves the whole test process into a user namespace, where it stays for later
  // tests.
  const support::SmallTmpfs tmpfs(At("ro"), "64k");
  // The mount can succeed and the remount still fail, so either one skips the test.
  if (!tmpfs.mounted || !tmpfs.RemountReadOnly()) {
    GTEST_SKIP() << "needs root to mount a read-only tmpfs";
  }
  config::ConfigRecord record = Sound();
  // Only this path moves to the read-only disk. The directory exists, so the check gets past that
  // question to the write access.
  record.NodeListPath = At("ro/");
  EXPECT_EQ(CheckRecord(record, context, false),
            std::vector<std::string>{"NodeListPath: \"" + At("ro/") +
                                     "\" is not writable (Read-only file system)"});
}

TEST_F(CheckTest, TheCommandReportsTheFileItCannotUse) {
  struct Case {
    std::string name;
    std::string content;
    int exitCode;
    std::string out;
    std::string err;
  };
  // Each case ends CheckCommand in a different way. bad.toml gives only the reader's own lines, as
  // CheckRecord runs for a file read without errors; short.cfg has 100 bytes of the 7399 and gets
  // the general message; empty.toml is valid, and its defaults raise just the one problem.
  const std::vector<Case> cases = {
      {.name = "missing.toml",
       .content = "",
       .exitCode = kExitFile,
       .out = "",
       .err = "dorvane-cfg: cannot open " + At("missing.toml") + ": No such file or directory\n"},
      {.name = "bad.toml",
       .content = "SectionCount = 20\n[[Archiver]]\nSignature = \"504b\"\n",
       .exitCode = kExitRefused,
       .out = At("bad.toml") + ":1: SectionCount: out of range: 20, allowed 0 to 13\n" +
              At("bad.toml") +
              ":3: Archiver[1].Signature: not upper-case hexadecimal with two digits per byte; "
              "taken as written\n",
       .err = ""},
      {.name = "short.cfg",
       .content = std::string(100, '\0'),
       .exitCode = kExitRefused,
       .out = At("short.cfg") + ": not a configuration record: shorter than 7399 bytes, or "
                                "SectionCount or ForwardCount beyond its table\n",
       .err = ""},
      {.name = "empty.toml",
       .content = "",
       .exitCode = kExitRefused,
       .out = At("empty.toml") + ": SectionCount: 0: no section is worked on\n",
       .err = ""},
  };
  for (const Case& c : cases) {
    // Even empty content would create the file, and this case would then end like empty.toml.
    if (c.name != "missing.toml") {
      MakeFile(c.name, c.content);
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(CheckCommand(At(c.name), context, out, err), c.exitCode) << c.name;
    EXPECT_EQ(out.str(), c.out);
    // Problems of a configuration go to `out`; `err` gets text only when the file cannot be opened
    // or read.
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace cfgtool
