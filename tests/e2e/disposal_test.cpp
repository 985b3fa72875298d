// SPDX-License-Identifier: GPL-2.0-or-later
// Disposing of a used NodeDiff through the built dorvane: its TIC tickets erased, the copies
// an unpacker (the real unzip) extracted deleted, the arrived files moved, and the failures of
// a move that must leave the NodeDiff in place.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The console shows the bare text, while the log puts a mark and the masked time before it, so
// each message needs its own form for each place.
const std::string kDeleting = "Deleting unpacked NodeDiff.";
const std::string kDeletingLog = "- hh:mm:ss  Deleting unpacked NodeDiff.";
const std::string kMovedLog = "+ hh:mm:ss  NodeDiff moved.";

// Counts whole-line matches in the log as it is at the time of the call. The tests compare with an
// exact number, so a step that is logged twice fails just as one that is not logged.
int CountLog(const Scratch& scratch, const std::string& line) {
  return CountOf(MaskedLog(scratch.Path("dorvane.log")), line);
}

TEST(Disposal, TicketsOfThisWeeksNodeDiffAreErasedAndOthersKept) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  record.DeleteTicFiles = true;
  const Week week = WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
  // This ticket names the NodeDiff as it lies in in/, but in lower case, so the match must ignore
  // case.
  WriteFile(scratch.Path("in/plain.tic"), "Area NODEDIFF\r\nFile nodediff.052\r\n");
  // The packed name belongs to the same week: A52 carries the last two digits of day 052. The
  // upper-case keyword, the bare LF line ends and the upper-case .TIC must not matter either.
  WriteFile(scratch.Path("in/PACKED.TIC"), "Area NODEDIFF\nFILE NodeDiff.A52\nDesc weekly\n");
  // The next three tickets must stay: this one names another week (45), list.tic a NODELIST
  // instead of a NODEDIFF, and second.tic names the right file only in its second File line, which
  // does not count.
  WriteFile(scratch.Path("in/lastweek.tic"), "File NODEDIFF.A45\r\n");
  WriteFile(scratch.Path("in/list.tic"), "File NODELIST.A52\r\n");
  WriteFile(scratch.Path("in/second.tic"), "File OTHER.ZIP\r\nFile NODEDIFF.A52\r\n");

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"),
            (Names{"NODEDIFF.052", "lastweek.tic", "list.tic", "second.tic"}));
  EXPECT_EQ(CountLog(scratch, "+ hh:mm:ss  Tic deleted."), 2);
  EXPECT_TRUE(fs::exists(scratch.root / "list/NODELIST.052"));
}

TEST(Disposal, UnpackedCopyIsDeletedAndThePackedOriginalMoved) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  UseUnzip(record);
  // The target directory has to exist before the run, because a missing one is a fatal error, as
  // MissingMoveDirectoryStopsAndKeepsTheNodeDiff shows.
  record.MoveDiffPath = scratch.Path("moved", true);
  fs::create_directories(scratch.root / "moved");
  const Week week = WriteCurrentList(scratch);
  // The archive's bytes are kept so that the moved file can be compared with them later.
  const std::string packed = ZipNodeDiff(scratch, week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.A52"), packed);
  // Of another week and not even a zip archive: the run must neither unpack it, move it nor delete
  // it.
  WriteFile(scratch.Path("in/NODEDIFF.A45"), "last week's, stays");

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(week.step.next.lines))
      << outcome.console;
  // The unpacked NODEDIFF.052 is gone and NODEDIFF.A52 has left for moved/, so only the other
  // week's file remains.
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.A45"});
  EXPECT_EQ(FilesIn(scratch.root / "moved"), Names{"NODEDIFF.A52"});
  EXPECT_EQ(ReadFile(scratch.Path("moved/NODEDIFF.A52")), packed);
  EXPECT_TRUE(HasLine(outcome, kDeleting)) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "Moving Diff ... Done.")) << outcome.console;
  EXPECT_EQ(CountLog(scratch, kDeletingLog), 1);
  EXPECT_EQ(CountLog(scratch, kMovedLog), 1);
}

TEST(Disposal, PackedNodeDiffThatDoesNotApplyLeavesNoUnpackedCopy) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  UseUnzip(record);
  Week week = WriteCurrentList(scratch);
  // The first line of a NodeDiff tells which list it applies to. Here it names day 38 while the
  // current list is NODELIST.045, so the two do not pair. The change must come before ZipNodeDiff
  // packs the lines.
  week.step.diff[0] = testgen::NodeListHeader("FidoNet", 1997, 38, 12345);  // another week's list
  const std::string packed = ZipNodeDiff(scratch, week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.A52"), packed);

  const RunOutcome outcome = RunDorvane(scratch, record);

  // A NodeDiff that fits no list is not an error: the run ends with 0, makes no new list and still
  // removes what it unpacked.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.A52"}) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.A52")), packed);
  EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.045"});
  EXPECT_EQ(CountLog(scratch, kDeletingLog), 1);
}

// Runs on the week's NodeDiff with MoveTo `moveTo`, a move that must fail: dorvane stops with
// code 1, shows `consoleLine`, logs `logLine` once, and leaves the NodeDiff as it was.
void ExpectFailedMove(const Scratch& scratch, const std::string& moveTo,
                      const std::string& consoleLine, const std::string& logLine) {
  // A caller that needs the target directory in some state sets it up beforehand; this function
  // writes only the list and the NodeDiff. The NodeDiff is plain, so in/ must hold exactly this
  // one file afterwards.
  config::ConfigRecord record = DefaultConfig(scratch);
  record.MoveDiffPath = moveTo;
  const Week week = WriteCurrentList(scratch);
  const std::string diff = testgen::FileBytes(week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.052"), diff);

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, consoleLine)) << outcome.console;
  EXPECT_EQ(CountLog(scratch, logLine), 1);
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.052"});
  // The name alone would not show a file cut short by the failed move, so the bytes are compared
  // too.
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.052")), diff);
}

TEST(Disposal, MissingMoveDirectoryStopsAndKeepsTheNodeDiff) {
  Scratch scratch;
  ExpectFailedMove(scratch, scratch.Path("nowhere", true),
                   "? FATAL ERROR: Error in MoveTo path. Check your configuration file.",
                   "? hh:mm:ss  Error in MoveTo path. Check your configuration file.");
  EXPECT_FALSE(fs::exists(scratch.root / "nowhere"));
}

// A tmpfs of 64 KB on the move directory, filled up before the run.
TEST(Disposal, FullMoveDirectoryStopsAndKeepsTheNodeDiff) {
  Scratch scratch;
  // Declared after `scratch`, so it is destroyed first, before the tree that holds its directory.
  const SmallTmpfs full(scratch.root / "moved", "64k");
  if (!full.mounted) {
    GTEST_SKIP() << full.whyNot;
  }
  {
    // The filler takes what fits; the rest of its write fails, as it should.
    std::ofstream filler(scratch.Path("moved/filler"), std::ios::binary);
    // 128 KB is twice what the tmpfs holds, so no space is left. The inner scope closes the file,
    // and with it flushes the buffer, before the run starts.
    filler << std::string(128 * 1024, 'x');
  }
  // The message fits beside "Moving Diff ... ", so it ends that line.
  ExpectFailedMove(scratch, scratch.Path("moved", true),
                   "Moving Diff ... ? FATAL ERROR: Not enough disk space to move NodeDiff.",
                   "? hh:mm:ss  Not enough disk space to move NodeDiff.");
  // A partial copy of the NodeDiff would show up here as a second name.
  EXPECT_EQ(FilesIn(scratch.root / "moved"), Names{"filler"});
}

TEST(Disposal, ExitProcedureDeletesUnpackedCopiesAfterAFatalError) {
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  UseUnzip(record);
  Week week = WriteCurrentList(scratch);
  // The NodeDiff pairs with the list, and then a command the engine does not know stops it.
  week.step.diff.insert(week.step.diff.begin() + 4, "X3");
  // Packed only after the bad command is in, so the engine meets it in the copy that unzip
  // extracted.
  const std::string packed = ZipNodeDiff(scratch, week.step.diff);
  WriteFile(scratch.Path("in/NODEDIFF.A52"), packed);

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{"NODEDIFF.A52"}) << outcome.console;
  EXPECT_EQ(ReadFile(scratch.Path("in/NODEDIFF.A52")), packed);
  // The stop comes while the new list is being made, yet no NODELIST.052 and no temporary file may
  // remain beside the old list.
  EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.045"});
  // Searched by prefix because the message follows on the same line; its text is checked below.
  const auto fatal =
      std::find_if(outcome.consoleLines.begin(), outcome.consoleLines.end(),
                   [](const std::string& line) { return line.starts_with("? FATAL ERROR: "); });
  const auto deleting =
      std::find(outcome.consoleLines.begin(), outcome.consoleLines.end(), kDeleting);
  // Both searches must have succeeded before their iterators are used: `fatal` is dereferenced
  // next, and an end iterator would make the order check meaningless. Hence ASSERT here and not
  // EXPECT.
  ASSERT_NE(fatal, outcome.consoleLines.end()) << outcome.console;
  EXPECT_NE(fatal->find("Bad command in NodeDiff."), std::string::npos) << *fatal;
  ASSERT_NE(deleting, outcome.consoleLines.end()) << outcome.console;
  // Both iterators point into consoleLines, so the smaller one is the line shown earlier.
  EXPECT_LT(fatal, deleting) << "the exit procedure deletes the copies after the stop";
  EXPECT_EQ(CountLog(scratch, kDeletingLog), 1);
}

// The run's user, when the test is root: an unprivileged one, through setpriv.
constexpr unsigned kRunUser = 65534;

bool IsRoot() {
  return geteuid() == 0;
}

// Gives `root`, and everything below it, to the run's user, when the test is root.
void GiveToRunUser(const fs::path& root) {
  if (!IsRoot()) {
    return;
  }
  EXPECT_EQ(::chown(root.c_str(), kRunUser, kRunUser), 0);
  if (!fs::is_directory(root)) {
    return;
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(::lchown(entry.path().c_str(), kRunUser, kRunUser), 0) << entry.path();
  }
}

// Makes the inbound a directory the run's user cannot change: root's, or without write
// permission when the test is not root; unlocked, the run's user may change it again.
void LockInbound(const Scratch& scratch, bool locked) {
  const fs::path inbound = scratch.root / "in";
  if (IsRoot()) {
    const unsigned owner = locked ? 0 : kRunUser;
    EXPECT_EQ(::chown(inbound.c_str(), owner, owner), 0);
  } else {
    fs::permissions(inbound, locked ? fs::perms(0555) : fs::perms(0755));
  }
}

// Runs dorvane as a user other than root: the test's own, or, when it is root, kRunUser through
// setpriv on a copy of the program in the scratch tree (the build tree may be closed to it).
RunOutcome RunAsUser(const Scratch& scratch, const config::ConfigRecord& record) {
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  RunOptions options;
  options.workingDirectory = scratch.Path();
  if (!IsRoot()) {
    options.arguments = {"/C" + scratch.Path("dorvane.cfg")};
    return RunBinary(DORVANE_BINARY, options);
  }
  const std::string program = scratch.Path("bin/dorvane");
  if (!fs::exists(program)) {
    fs::create_directories(scratch.root / "bin");
    fs::copy_file(DORVANE_BINARY, program);
  }
  GiveToRunUser(scratch.root / "dorvane.cfg");
  options.arguments = {"--reuid=" + std::to_string(kRunUser), "--regid=" + std::to_string(kRunUser),
                       "--clear-groups", program, "/C" + scratch.Path("dorvane.cfg")};
  return RunBinary("/usr/bin/setpriv", options);
}

// A move whose original cannot be erased (an inbound the run's user may not write to) is no move:
// the warning names the file and the reason, the copy goes again, and the record keeps the move
// and the forward, which attaches the moved file; no further NodeDiff is applied meanwhile. A run
// that can erase it finishes both, once, and goes on.
TEST(Disposal, AMoveFromAnInboundTheRunCannotChangeStaysOwed) {
  if (IsRoot() && !fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "as root, needs setpriv to run as another user";
  }
  Scratch scratch;
  fs::permissions(scratch.root, fs::perms(0755));
  config::ConfigRecord record = DefaultConfig(scratch);
  record.MoveDiffPath = scratch.Path("moved", true);
  record.NetmailPath = scratch.Path("net", true);
  record.OwnerAddress = "2:280/5";
  SetForwardEntries(record, {{.name = "Node One", .address = "2:280/1", .sendTemplate = false}});
  fs::create_directories(scratch.root / "moved");
  fs::create_directories(scratch.root / "net");
  const Week week = WriteCurrentList(scratch);
  const testgen::WeeklyStep next = testgen::NextWeek(week.step.next, 23, 4);
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
  WriteFile(scratch.Path("in/NODEDIFF.059"), testgen::FileBytes(next.diff));
  GiveToRunUser(scratch.root);
  LockInbound(scratch, true);
  const std::string original = scratch.Path("in/NODEDIFF.052");
  const Names held{"Moving Diff ... ! WARNING: NodeDiff not moved: NODEDIFF.052 cannot be erased.",
                   "File: " + original + " (Permission denied)",
                   "! WARNING: The forward and further NodeDiffs wait until NODEDIFF.052 can be "
                   "moved."};

  for (const char* run : {"the run that applies it", "a run that finishes it no better"}) {
    SCOPED_TRACE(run);
    const RunOutcome outcome = RunAsUser(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    const auto moving =
        std::find(outcome.consoleLines.begin(), outcome.consoleLines.end(), held[0]);
    ASSERT_NE(moving, outcome.consoleLines.end()) << outcome.console;
    EXPECT_EQ(Names(moving, moving + 3), held);
    EXPECT_EQ(FilesIn(scratch.root / "in"), (Names{"NODEDIFF.052", "NODEDIFF.059"}));
    EXPECT_EQ(FilesIn(scratch.root / "moved"), Names{}) << "the copy is taken back";
    EXPECT_EQ(FilesIn(scratch.root / "net"), Names{}) << "nothing attaches a file not there";
    EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.052")),
              testgen::FileBytes(week.step.next.lines));
    EXPECT_FALSE(fs::exists(scratch.root / "list/NODELIST.059"));
    EXPECT_EQ(CountLog(scratch, kMovedLog), 0);
    const std::string record_ = ReadFile(scratch.Path("flags/dorvane.pnd"));
    EXPECT_NE(record_.find("\nMove NODEDIFF.052\nForward 1 2:280/1\n"), std::string::npos)
        << record_;
  }

  LockInbound(scratch, false);
  const RunOutcome finished = RunAsUser(scratch, record);
  EXPECT_EQ(finished.exitCode, 0) << finished.console;
  EXPECT_TRUE(HasLine(finished,
                      "Finishing the work of an interrupted run: NODEDIFF.052 of section 1 "
                      "(NODELIST): move NODEDIFF.052; forward to 2:280/1"))
      << finished.console;
  EXPECT_EQ(FilesIn(scratch.root / "in"), Names{});
  EXPECT_EQ(FilesIn(scratch.root / "moved"), (Names{"NODEDIFF.052", "NODEDIFF.059"}));
  EXPECT_EQ(FilesIn(scratch.root / "net"), (Names{"1.msg", "2.msg"}));
  EXPECT_EQ(ReadFile(scratch.Path("list/NODELIST.059")), testgen::FileBytes(next.next.lines));
  EXPECT_FALSE(fs::exists(scratch.root / "flags/dorvane.pnd"));
}

}  // namespace
}  // namespace e2e
