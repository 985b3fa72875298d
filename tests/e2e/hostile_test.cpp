// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile and unusual input through the built dorvane: links at the names the run creates,
// files that are no files, a new list dated back a year, NodeDiffs that lead back to an earlier
// list, and new lists that the next pass would refuse. Every case checks that nothing outside
// the configured directories changed and that the old list and the NodeDiff are intact.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kVictim = "root:x:0:0:root:/root:/bin/sh\n";

// A scratch tree with NODELIST.045 and NODEDIFF.052 of a generated week, and a directory
// "outside" beside the configured ones that holds what a link may point at.
class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    record = DefaultConfig(scratch);
    fs::create_directories(scratch.root / "outside");
    WriteFile(scratch.Path("outside/passwd"), kVictim);
    const testgen::NodeListText list = testgen::GenerateNodeList(61, 200, 1997, 45);
    step = testgen::NextWeek(list, 62, 3);
    oldBytes = testgen::FileBytes(list.lines, true);
    diffBytes = testgen::FileBytes(step.diff);
    WriteFile(scratch.Path("list/NODELIST.045"), oldBytes);
    WriteFile(scratch.Path("in/NODEDIFF.052"), diffBytes);
  }

  // Runs dorvane and checks that it changed nothing outside its directories.
  RunOutcome Run() {
    const TreeState before = Outside();
    RunOptions options;
    options.timeoutSeconds = 30;
    const RunOutcome outcome = RunDorvane(scratch, record, options);
    EXPECT_EQ(Outside(), before) << "the run changed something outside its directories";
    return outcome;
  }
  TreeState Outside() const {
    return StateOf(scratch.root, {"list", "in", "flags", "move", "dorvane.log", "dorvane.cfg"});
  }
  void ExpectOldFilesIntact() const {
    EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.045")) == oldBytes) << "old list changed";
    EXPECT_TRUE(ReadFile(scratch.Path("in/NODEDIFF.052")) == diffBytes) << "NodeDiff changed";
  }
  void Link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, scratch.Path(name));
  }
  std::string Victim() const { return scratch.Path("outside/passwd"); }

  Scratch scratch;
  config::ConfigRecord record;
  testgen::WeeklyStep step;
  std::string oldBytes;
  std::string diffBytes;
};

// Links at the directory probe, the busy flag, the freeze semaphore and the names the new list
// and the moved copy were once written under: the run creates its own files and the target of
// every link stays as it was.
TEST_F(Hostile, LinksAtTheNamesTheRunCreatesAreNeverWrittenThrough) {
  record.UseBusyFlag = true;
  record.MailerCount = 1;
  record.FreezeSemaphore = "dorvane.frz";
  record.FrozenPattern = "*.fzn";
  record.MoveDiffPath = scratch.Path("move", true);
  fs::create_directories(scratch.root / "move");
  WriteFile(scratch.Path("flags/binkd.fzn"), "");
  // Old enough that the busy flag, read through its link, counts as a hung copy's.
  fs::last_write_time(Victim(), fs::file_time_type::clock::now() - std::chrono::hours(5));
  for (const char* name : {"list/nodelist.chk", "list/NODELIST.052.dorvane-new",
                           "flags/dorvane.bsy", "flags/dorvane.frz", "move/NODEDIFF.052.mov"}) {
    Link(Victim(), name);
  }

  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kSuccess)) << outcome.console;
  EXPECT_TRUE(
      HasLine(outcome, "! WARNING: Seems like Dorvane on other line hang. Busy flag cleared."));
  EXPECT_EQ(ReadFile(Victim()), kVictim);
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(step.next.lines));
  EXPECT_EQ(ReadFile(scratch.Path("move/NODEDIFF.052")), diffBytes);
  EXPECT_EQ(FilesIn(scratch.root / "list"),
            (Names{"NODELIST.045", "NODELIST.052", "NODELIST.052.dorvane-new"}));
  EXPECT_EQ(FilesIn(scratch.root / "flags"), (Names{"binkd.fzn", "dorvane.lck"}));
  EXPECT_TRUE(fs::is_symlink(scratch.Path("move/NODEDIFF.052.mov")));
}

TEST_F(Hostile, ALinkAtTheLogIsRefused) {
  Link(Victim(), "dorvane.log");
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, scratch.Path("dorvane.log") + "     5")) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Can't open log file."));
  EXPECT_EQ(ReadFile(Victim()), kVictim);
  ExpectOldFilesIntact();
}

// A FIFO would hold the open for ever, a link to /dev/zero the read of its first line: neither
// is a NodeDiff, and the run ends at once as when none has arrived.
TEST_F(Hostile, AFifoOrALinkToADeviceIsNoNodeDiff) {
  fs::rename(scratch.Path("in/NODEDIFF.052"), scratch.Path("outside/NODEDIFF.052"));
  for (const char* form : {"fifo", "link to /dev/zero"}) {
    SCOPED_TRACE(form);
    fs::remove(scratch.Path("in/NODEDIFF.052"));
    if (form == std::string("fifo")) {
      ASSERT_EQ(mkfifo(scratch.Path("in/NODEDIFF.052").c_str(), 0600), 0);
    } else {
      Link("/dev/zero", "in/NODEDIFF.052");
    }
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
    EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), oldBytes);
    EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.045"});
  }
}

// Names are CP437 in the record and UTF-8 on disk: a NodeList directory and a log whose names
// hold é, ü and a box-drawing character, written by dorvane-cfg from UTF-8 TOML, are the
// directories and files of those names, and so is a configuration named on the command line.
TEST_F(Hostile, NonAsciiNamesMeanTheSameFilesOnDisk) {
  const std::string lists = "nl\u00E9\u256C";
  const std::string logName = "log\u00FC\u256C.txt";
  const std::string configs = "cfg\u00FC";
  fs::create_directories(scratch.root / lists);
  fs::rename(scratch.Path("list/NODELIST.045"), scratch.Path(lists + "/NODELIST.045"));
  WriteFile(scratch.Path(configs + "/dorvane.toml"),
            "NodeListPath = \"" + scratch.Path(lists, true) + "\"\n" + "NodeDiffPath = \"" +
                scratch.Path("in", true) + "\"\n" + "LogFile = \"" + scratch.Path(logName) +
                "\"\n" +
                "LogEnabled = true\nCheckCrc = true\nDeleteNodeList = true\nSectionCount = 1\n"
                "[[Section]]\nNodeList = \"NODELIST\"\nNodeDiff = \"NODEDIFF\"\n");
  RunOptions build;
  build.arguments = {"build", scratch.Path(configs + "/dorvane.toml"),
                     scratch.Path(configs + "/dorvane.cfg")};
  const RunOutcome built = RunBinary(DORVANE_CFG_BINARY, build);
  ASSERT_EQ(built.exitCode, 0) << built.console;
  const Names tree = FilesIn(scratch.root);

  RunOptions options;
  options.arguments = {"/C" + scratch.Path(configs + "/dorvane.cfg")};
  options.workingDirectory = scratch.Path();
  const RunOutcome outcome = RunBinary(DORVANE_BINARY, options);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kSuccess)) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / lists), Names{"NODELIST.052"});
  EXPECT_EQ(ReadFile(scratch.Path(lists + "/NODELIST.052")), testgen::FileBytes(step.next.lines));
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.052")), diffBytes);
  const std::vector<std::string> log = MaskedLog(scratch.Path(logName));
  EXPECT_NE(std::find(log.begin(), log.end(), "+ hh:mm:ss  Process successfuly finished."),
            log.end());
  // Nothing under another spelling of the names: only the log is new.
  Names expected = tree;
  expected.push_back(logName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(scratch.root), expected);
}

// The sizes of the entries of `directory` that are temporary names of NODELIST.052.
std::map<std::string, std::uintmax_t> TemporaryLists(const fs::path& directory) {
  std::map<std::string, std::uintmax_t> found;
  for (const std::string& name : FilesIn(directory)) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(directory / name, error);
    if (!error && name.starts_with("NODELIST.052.") && name.ends_with(".dorvane-new")) {
      found[name] = size;
    }
  }
  return found;
}

// Waits, for at most ten seconds, until `condition` holds or the process `pid` has ended.
template <typename Condition>
void WaitUntil(pid_t pid, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto running = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  };
  while (!condition() && std::chrono::steady_clock::now() < deadline && running()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Two copies without the busy flag: the first is held in the middle of writing its new list
// while the second pairs the same NodeDiff and creates its new list, then the first completes
// before the second goes on. Each writes a file of its own, so the list committed is whole
// (a shared file would have lost the first's work to the second's creation), and the second,
// finding the old list gone, stops on that with its message.
TEST_F(Hostile, TwoCopiesWithoutTheBusyFlagNeverShareAFile) {
  record.DeleteNodeList = true;
  const testgen::NodeListText large = testgen::GenerateNodeListOfSize(71, 16 << 20, 1997, 45);
  step = testgen::NextWeek(large, 72, 2);
  oldBytes = testgen::FileBytes(large.lines, true);
  diffBytes = testgen::FileBytes(step.diff);
  WriteFile(scratch.Path("list/NODELIST.045"), oldBytes);
  WriteFile(scratch.Path("in/NODEDIFF.052"), diffBytes);
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  const TreeState before = Outside();
  const fs::path lists = scratch.root / "list";

  const pid_t first = StartDorvane(scratch, scratch.Path("first.out"));
  ASSERT_GT(first, 0);
  std::map<std::string, std::uintmax_t> held;
  WaitUntil(first, [&] {
    held = TemporaryLists(lists);
    return held.size() == 1 && held.begin()->second >= (4u << 20);
  });
  kill(first, SIGSTOP);
  held = TemporaryLists(lists);
  const pid_t second = StartDorvane(scratch, scratch.Path("second.out"));
  ASSERT_GT(second, 0);
  WaitUntil(second, [&] {
    const std::map<std::string, std::uintmax_t> now = TemporaryLists(lists);
    return now.size() > held.size() || (held.size() == 1 && now.count(held.begin()->first) == 1 &&
                                        now.at(held.begin()->first) < held.begin()->second);
  });
  kill(second, SIGSTOP);
  kill(first, SIGCONT);
  const int firstCode = WaitForExit(first);
  kill(second, SIGCONT);
  const int secondCode = WaitForExit(second);

  const std::string secondConsole = ReadFile(scratch.Path("second.out"));
  EXPECT_EQ(firstCode, 0) << ReadFile(scratch.Path("first.out"));
  EXPECT_TRUE(secondCode == 0 ||
              (secondCode == 2 &&
               secondConsole.find("? FATAL ERROR: File not found. On: ") != std::string::npos))
      << secondCode << "\n"
      << secondConsole;
  EXPECT_EQ(FilesIn(lists), Names{"NODELIST.052"});
  EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.052")) == testgen::FileBytes(step.next.lines))
      << "spoilt list";
  EXPECT_TRUE(ReadFile(scratch.Path("in/NODEDIFF.052")) == diffBytes) << "NodeDiff changed";
  fs::remove(scratch.Path("first.out"));
  fs::remove(scratch.Path("second.out"));
  EXPECT_EQ(Outside(), before);
}

// ---- Packed NodeDiffs that the real unzip extracts ----

// A Hostile tree with unzip as the first archiver and a directory "pack" where archives are
// made with the real zip.
class HostileArchive : public Hostile {
 protected:
  void SetUp() override {
    if (!HaveZip()) {
      GTEST_SKIP() << kZipNeeded;
    }
    Hostile::SetUp();
    UseUnzip(record);
    fs::create_directories(scratch.root / "pack");
    fs::rename(scratch.Path("in/NODEDIFF.052"), scratch.Path("pack/NODEDIFF.052"));
  }
  // Runs zip in "pack" with `arguments`, writing in/NODEDIFF.Z52, and answers its bytes.
  std::string Zip(const std::string& arguments) {
    const std::string command =
        "cd '" + scratch.Path("pack") + "' && /usr/bin/zip -q -X ../in/NODEDIFF.Z52 " + arguments;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(scratch.Path("in/NODEDIFF.Z52"));
  }
  void WritePacked(const std::string& bytes) const {
    WriteFile(scratch.Path("in/NODEDIFF.Z52"), bytes);
  }
};

// Links that unzip restores from an archive, where the NodeList directory is the NodeDiff
// directory too: one at the probe's name pointing out of the tree, one at the NodeDiff's name
// pointing at /dev/zero. Neither leaves the unpacker's own directory.
TEST_F(HostileArchive, MembersThatAreLinksNeverLand) {
  record.NodeListPath = record.NodeDiffPath;
  fs::rename(scratch.Path("list/NODELIST.045"), scratch.Path("in/NODELIST.045"));
  fs::remove(scratch.Path("pack/NODEDIFF.052"));
  Link(Victim(), "pack/nodelist.chk");
  Link("/dev/zero", "pack/NODEDIFF.052");
  const std::string packed = Zip("--symlinks nodelist.chk NODEDIFF.052");

  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, kNoDiff)) << outcome.console;
  EXPECT_EQ(ReadFile(Victim()), kVictim);
  EXPECT_EQ(FilesIn(scratch.root / "in"), (Names{"NODEDIFF.Z52", "NODELIST.045"}));
  EXPECT_EQ(ReadFile(scratch.Path("in/NODELIST.045")), oldBytes);
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.Z52")), packed);
}

// An unpacker that fails leaves nothing that the next run could take for an arrived NodeDiff,
// whatever it had written: the run stops with its code, and so does the next.
TEST_F(HostileArchive, AFailedUnpackLeavesNothingBehind) {
  struct Case {
    const char* what;
    int code;
  };
  for (const Case c : {Case{"corrupt member", 2}, Case{"members with ../ and absolute paths", 1}}) {
    SCOPED_TRACE(c.what);
    std::string packed;
    if (c.code == 2) {
      // Stored, so that a byte of the member itself can be changed: its CRC no longer holds.
      packed = Zip("-0 NODEDIFF.052");
      packed[packed.find(diffBytes.substr(0, 20)) + 5] ^= 0x20;
      WritePacked(packed);
    } else {
      WriteFile(scratch.Path("pack/sub/x"), "");
      WriteFile(scratch.Path("pack/_/NODEDIFF.059"), diffBytes);
      packed =
          Zip("NODEDIFF.052 _/NODEDIFF.059 && cd sub && /usr/bin/zip -q -X "
              "../../in/NODEDIFF.Z52 ../NODEDIFF.052");
      // The member _/NODEDIFF.059 is renamed //NODEDIFF.059, an absolute path.
      for (std::size_t at = packed.find("_/NODEDIFF.059"); at != std::string::npos;
           at = packed.find("_/NODEDIFF.059", at)) {
        packed[at] = '/';
      }
      WritePacked(packed);
    }
    for (int run = 1; run <= 2; ++run) {
      const RunOutcome outcome = Run();
      EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
      EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Swapping error " + std::to_string(c.code) + "."))
          << outcome.console;
      EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.Z52"});
      EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.Z52")), packed);
      EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), oldBytes);
      EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.045"});
    }
  }
}

// A NodeDiff directory too small for what the archive unpacks to: unzip fails on the full
// disk, and the partial member goes, so the disk is not left full either.
TEST_F(HostileArchive, AnUnpackThatFillsTheDiskLeavesNothingBehind) {
  const SmallTmpfs tmpfs(scratch.root / "in", "256k");
  if (!tmpfs.mounted) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  std::string large = diffBytes;
  while (large.size() < 2 * 1024 * 1024) {
    large += ";S " + std::string(70, 'x') + "\r\n";
  }
  WriteFile(scratch.Path("pack/NODEDIFF.052"), large);
  const std::string packed = Zip("-9 NODEDIFF.052");
  ASSERT_LT(packed.size(), 64u * 1024);

  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: Swapping error 50.")) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.Z52"});
  EXPECT_GT(fs::space(scratch.root / "in").available, 192u * 1024);
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.045")), oldBytes);
}

// ---- New lists that the next pass would not take as the current one ----

std::string Header(const std::string& date, int year, const std::string& day) {
  return ";A Test Nodelist for " + date + ", " + std::to_string(year) + " -- Day number " + day +
         " : 00000";
}

// A hub's mistake: the new list says January 8, 2025 where 2026 was meant. With the old list
// kept, the next pass finds the old list again; the section stops instead of applying the same
// NodeDiff for ever.
TEST_F(Hostile, ANewListDatedBackAYearStopsTheSection) {
  record.CheckCrc = false;
  const std::string oldHeader = Header("Thursday, January 1", 2026, "001");
  const std::string newHeader = Header("Thursday, January 8", 2025, "008");
  oldBytes = testgen::FileBytes({oldHeader, ",1,Node_One,Somewhere,Sysop,-Unpublished-,300"});
  diffBytes = testgen::FileBytes({oldHeader, "D1", "A1", newHeader, "C1"});
  fs::remove(scratch.Path("list/NODELIST.045"));
  fs::remove(scratch.Path("in/NODEDIFF.052"));
  WriteFile(scratch.Path("list/NODELIST.001"), oldBytes);
  WriteFile(scratch.Path("in/NODEDIFF.008"), diffBytes);

  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(CountLines(outcome, kSuccess), 1) << outcome.console;
  EXPECT_TRUE(HasLine(outcome,
                      "! WARNING: New NODELIST.008 is not newer than NODELIST.001. "
                      "Section stopped."));
  EXPECT_FALSE(HasLine(outcome, kNoDiff));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.001")), oldBytes);
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.008")), diffBytes);
  EXPECT_EQ(FilesIn(scratch.root / "list"), (Names{"NODELIST.001", "NODELIST.008"}));
}

// NodeDiffs for every day of the year, each made for the list of seven days before: with the
// old lists deleted each pass finds the list just written, and after a year the chain is back
// at the first list. The NodeDiff that would be applied a second time stops the section.
TEST_F(Hostile, NodeDiffsLeadingBackToAnEarlierListStopTheSection) {
  record.CheckCrc = false;
  record.DeleteNodeList = true;
  fs::remove(scratch.Path("list/NODELIST.045"));
  fs::remove(scratch.Path("in/NODEDIFF.052"));
  const auto dayHeader = [](unsigned day) {
    return Header("Wednesday, January 1", 2025, testgen::DayExtension(day));
  };
  const std::string body = ",1,Node_One,Somewhere,Sysop,-Unpublished-,300";
  WriteFile(scratch.Path("list/NODELIST.001"), testgen::FileBytes({dayHeader(1), body}));
  for (unsigned day = 1; day <= 365; ++day) {
    const unsigned next = day + 7 > 365 ? day + 7 - 365 : day + 7;
    WriteFile(scratch.Path("in/NODEDIFF." + testgen::DayExtension(next)),
              testgen::FileBytes({dayHeader(day), "D1", "A1", dayHeader(next), "C1"}));
  }
  const TreeState arrived = StateOf(scratch.root / "in");

  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(CountLines(outcome, kSuccess), 365);
  EXPECT_TRUE(HasLine(outcome,
                      "! WARNING: NODEDIFF.008 would be applied a second time. Section "
                      "stopped."));
  EXPECT_EQ(StateOf(scratch.root / "in"), arrived);
  EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.001"});
}

struct RejectedCase {
  const char* what;
  bool trimmed;
  bool outsideIndex;   // a trimmed list's index in NODELIST.i45 instead of inside the list
  std::string index;   // the outside file's bytes, or the inside index's data line
  Names diffCommands;  // after the NodeDiff's first line, the old list's header
  std::string refusal;
};

void PrintTo(const RejectedCase& c, std::ostream* out) {
  *out << c.what;
}

const std::string kOldHeader = Header("Friday, February 14", 1997, "045");
const std::string kNewHeader = Header("Friday, February 21", 1997, "052");

// The forms of a new list that the next pass would refuse: a header for another day, a trimmed
// list whose empty outside index kept nothing, a trimmed list whose index no longer starts at
// the header after a line was added before it, and a plain list that now looks trimmed. The new
// list is kept as NODELIST.052.rejected, nothing old goes, and the next run starts again from the
// old list.
class RejectedList : public Hostile, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedList, IsKeptAsideAndNothingOldGoes) {
  const RejectedCase& c = GetParam();
  record.CheckCrc = false;
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  Names list{kOldHeader, ",1,Node_One,Praha,Sysop,-Unpublished-,300",
             ",2,Node_Two,Brno,Sysop,-Unpublished-,300"};
  if (c.trimmed) {
    list.insert(list.begin(), {kCutMarker, ";S Zone 2 only"});
    if (c.outsideIndex) {
      WriteFile(scratch.Path("list/NODELIST.i45"), c.index);
    } else {
      list.insert(list.end(), {kIndexMarker, ";I", c.index});
    }
  }
  Names diff{kOldHeader};
  diff.insert(diff.end(), c.diffCommands.begin(), c.diffCommands.end());
  oldBytes = testgen::FileBytes(list);
  diffBytes = testgen::FileBytes(diff);
  WriteFile(scratch.Path("list/NODELIST.045"), oldBytes);
  WriteFile(scratch.Path("in/NODEDIFF.052"), diffBytes);
  const TreeState listBefore = StateOf(scratch.root / "list");

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "! WARNING: New NodeList rejected: " + c.refusal +
                                     " Kept as NODELIST.052.rejected."))
        << outcome.console;
    EXPECT_TRUE(HasLine(outcome, kWithWarnings));
    EXPECT_FALSE(HasLine(outcome, kNoDiff));
    ExpectOldFilesIntact();
    TreeState listAfter = StateOf(scratch.root / "list");
    EXPECT_EQ(listAfter.erase("NODELIST.052.rejected"), 1u);
    EXPECT_EQ(listAfter, listBefore);
  }
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "! hh:mm:ss  Due to a warning(s) detected, old NodeList & NodeDiff will "
                      "NOT be deleted."),
            log.end());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RejectedList,
    ::testing::Values(RejectedCase{"header names day 059",
                                   false,
                                   false,
                                   "",
                                   {"D1", "A1", Header("Friday, February 21", 1997, "059"), "C2"},
                                   "NODELIST.052 have wrong file extension or damaged data."},
                      RejectedCase{"empty outside index",
                                   true,
                                   true,
                                   "",
                                   {"D1", "A1", kNewHeader, "C2"},
                                   "NODELIST.052 index does not hold its header line."},
                      RejectedCase{"line added before the header",
                                   true,
                                   false,
                                   ";I     1     3",
                                   {"A1", kNewHeader, "C3"},
                                   "NODELIST.052 index does not hold its header line."},
                      // Discovery would take it for a trimmed list without an index.
                      RejectedCase{
                          "plain list made to begin with the cut marker",
                          false,
                          false,
                          "",
                          {"D1", "A3", kCutMarker, ";S Zone 2 only", kNewHeader, "C2"},
                          "NODELIST.052 begins with the cut marker of a trimmed NodeList."}));

// An index whose first range starts after the header describes a list without its header:
// refused when it is loaded, before anything is written.
TEST_F(Hostile, AnIndexThatDoesNotStartAtTheHeaderIsRefusedAtLoad) {
  oldBytes = testgen::FileBytes({kCutMarker, ";S Zone 2 only", kOldHeader, ",2,Node_Two",
                                 kIndexMarker, ";I", ";I     2     2"});
  WriteFile(scratch.Path("list/NODELIST.045"), oldBytes);
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "? FATAL ERROR: NodeList inside index corrupt.")) << outcome.console;
  ExpectOldFilesIntact();
  EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.045"});
}

}  // namespace
}  // namespace e2e
