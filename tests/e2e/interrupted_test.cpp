// SPDX-License-Identifier: GPL-2.0-or-later
// A run killed with SIGKILL after its NodeDiff was taken leaves a pending record in FlagPath,
// and the next run finishes what it left exactly once: the unpacked copies deleted, the tickets
// erased, the packed NodeDiff moved once, and each forward entry's message written once, also
// when the killed run had made it durable but not yet noted it. strace delivers the kills on
// entering chosen calls on chosen files; the real unzip unpacks the NodeDiff.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "kinds.h"
#include "mail.h"
#include "platform/identity.h"
#include "support/ftn.h"
#include "support/peers.h"
#include "trace.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr int kKilled = 128 + 9;
const std::string kFinishing = "Finishing the work of an interrupted run: ";

struct Setting {
  bool direct;       // into a Binkley-style outbound, else as *.MSG netmail
  bool useBusyFlag;  // the killed run's busy flag stays behind and must be found stale
};

std::string SettingName(const ::testing::TestParamInfo<Setting>& info) {
  return std::string(info.param.direct ? "Outbound" : "Netmail") +
         (info.param.useBusyFlag ? "WithBusyFlag" : "WithoutBusyFlag");
}

// NODELIST.045 and the zip-packed NODEDIFF.A52 that makes NODELIST.052, beside last year's
// NODELIST.052, announced by a ticket beside one of last week's; the used NodeDiff is moved to
// moved/ and forwarded to two nodes with the template forward.txt.
struct Prepared {
  config::ConfigRecord record;
  std::string packed;    // the bytes of NODEDIFF.A52
  std::string newList;   // the bytes of NODELIST.052
  std::string mailPath;  // net/ or out/
};

Prepared Prepare(const Scratch& scratch, const Setting& setting) {
  Prepared tree;
  const Week week = WriteCurrentList(scratch);
  tree.newList = testgen::FileBytes(week.step.next.lines);
  tree.packed = ZipNodeDiff(scratch, week.step.diff);
  // Last year's list of the same day number, which DeleteNodeList off keeps: the new list takes
  // its name at the turnover, and until then it is no sign that the turnover happened.
  WriteFile(scratch.Path("list/NODELIST.052"),
            testgen::FileBytes(testgen::GenerateNodeList(5, 120, 1996, 52).lines, true));
  WriteFile(scratch.Path("in/NODEDIFF.A52"), tree.packed);
  WriteFile(scratch.Path("in/nodediff.tic"), "Area NODEDIFF\r\nFile nodediff.a52\r\n");
  WriteFile(scratch.Path("in/lastweek.tic"), "File NODEDIFF.A45\r\n");
  config::ConfigRecord& record = tree.record;
  record = DefaultConfig(scratch);
  UseUnzip(record);
  record.UseBusyFlag = setting.useBusyFlag;
  record.DeleteTicFiles = true;
  record.MoveDiffPath = scratch.Path("moved", true);
  record.OwnerAddress = "2:280/5";
  record.DirectOutbound = setting.direct;
  tree.mailPath = scratch.Path(setting.direct ? "out" : "net", true);
  record.NetmailPath = tree.mailPath;
  record.ForwardTemplate = scratch.Path("forward.txt");
  WriteFile(record.ForwardTemplate, "The NodeDiff of this week.\r\n");
  SetForwardEntries(record, {{"Node 1", "2:280/10"}, {"Node 2", "2:280/11"}});
  fs::create_directories(scratch.root / "moved");
  fs::create_directories(tree.mailPath);
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  return tree;
}

// The calls that name files, as the platform makes them.
constexpr const char* kNamingCalls = "openat,rename,renameat2,unlink";

// A moment to kill at: entering the `occurrence`-th call of a kind that names `file`, after a
// rename onto `after` when one is given. Files are relative to the scratch root.
struct Moment {
  std::string call;
  std::string file;
  int occurrence = 1;
  std::string after;
};

// The number of that call among the calls of its kind in a whole run's trace (trace.h).
std::optional<int> NumberOf(const std::string& trace, const Scratch& scratch,
                            const Moment& moment) {
  int left = moment.occurrence;
  bool past = moment.after.empty();
  for (const TracedCall& call : TracedCalls(trace)) {
    if (call.call == moment.call && past && CallNames(call, scratch.Path(moment.file)) &&
        --left == 0) {
      return call.number;
    }
    past = past || (call.call.starts_with("rename") && CallNames(call, scratch.Path(moment.after)));
  }
  return std::nullopt;
}

// What the destinations got (mail.h): the messages to each, the files the stored messages
// attach and the lines the flow files got. Anything else there, a temporary file or a busy
// flag left behind, or a file a reader would find partial, is named as it is.
std::map<std::string, int> Received(const Scratch& scratch, const Prepared& tree) {
  const std::string directory = fs::path(tree.mailPath).parent_path().filename().string();
  const Mail mail = ReadMail(ReadTree(scratch.root), {}, directory, scratch.Path("", true));
  std::map<std::string, int> received;
  for (const auto& [destination, count] : mail.messagesTo) {
    received["to " + destination] = count;
  }
  for (const auto& [file, count] : mail.attached) {
    received["attaching " + file] = count;
  }
  for (const auto& [line, count] : mail.flowLinesAdded) {
    received[line] = count;
  }
  for (const std::string& other : mail.others) {
    received["unexpected " + other] += 1;
  }
  for (const std::string& fault : mail.faults) {
    received["fault: " + fault] += 1;
  }
  return received;
}

std::map<std::string, int> Expected(const Prepared& tree, bool direct) {
  const std::string attached = tree.record.MoveDiffPath + "NODEDIFF.A52";
  std::map<std::string, int> expected{{"to 280/10", 1}, {"to 280/11", 1}};
  if (direct) {
    for (const std::string base : {"0118000A", "0118000B"}) {
      expected["out/" + base + ".flo " + attached] = 1;
    }
  } else {
    expected["attaching " + attached] = 2;
  }
  return expected;
}

// The state of a tree whose NodeDiff was applied, disposed of and forwarded once.
void ExpectFinishedOnce(const Scratch& scratch, const Prepared& tree, bool direct) {
  EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.052")) == tree.newList);
  EXPECT_EQ(FilesIn(scratch.root / "in"), (Names{"lastweek.tic"}))
      << "the unpacked copy and the ticket go, the packed NodeDiff is moved";
  EXPECT_EQ(FilesIn(scratch.root / "moved"), (Names{"NODEDIFF.A52"}));
  EXPECT_TRUE(ReadFile(scratch.Path("moved/NODEDIFF.A52")) == tree.packed);
  EXPECT_EQ(Received(scratch, tree), Expected(tree, direct));
}

// No record, busy flag or temporary file is left in FlagPath; the busy flag's lock file stays.
void ExpectFlagsClear(const Scratch& scratch) {
  const Names flags = FilesIn(scratch.root / "flags");
  EXPECT_TRUE(flags.empty() || flags == Names{"dorvane.lck"}) << ::testing::PrintToString(flags);
}

// The console's `count` lines from the one that says what the run finishes.
Names FinishingLines(const RunOutcome& outcome, std::size_t count) {
  const Names& lines = outcome.consoleLines;
  const auto from = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with(kFinishing);
  });
  const std::size_t left = static_cast<std::size_t>(lines.end() - from);
  return Names(from, from + static_cast<std::ptrdiff_t>(std::min(count, left)));
}

class Interrupted : public ::testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    const std::optional<std::string> found = support::FindPeer("strace");
    if (!found) {
      GTEST_SKIP() << "strace is not installed (Debian package strace)";
    }
    strace = *found;
  }
  std::string strace;
};

// The kill tests of the turnover's erasures: strace kills the run, unzip unpacks.
class InterruptedTurnover : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> found = support::FindPeer("strace");
    if (!found || !HaveZip()) {
      GTEST_SKIP() << "strace (Debian package strace), zip and unzip are needed";
    }
    strace = *found;
  }
  std::string strace;
};

// One kill after another, each in a fresh tree: the run is killed at the moment, leaves its
// record, and the next normal run names what it finishes and finishes it once.
TEST_P(Interrupted, TheNextRunFinishesTheWorkExactlyOnce) {
  const Setting setting = GetParam();
  Scratch reference;
  const Prepared referenceTree = Prepare(reference, setting);
  ASSERT_EQ(
      RunTraced(strace, reference,
                {"-o", reference.Path("trace.txt"), "-e", std::string("trace=") + kNamingCalls}),
      0)
      << ReadFile(reference.Path("console.out"));
  ExpectFinishedOnce(reference, referenceTree, setting.direct);
  ExpectFlagsClear(reference);
  const std::string trace = ReadFile(reference.Path("trace.txt"));

  // The first entry's first file to be named, and the one whose name makes its message durable:
  // its stored message, or its flow file and then its packet.
  const std::string firstNamed = setting.direct ? "out/0118000A.flo" : "net/1.msg";
  const std::string firstMessage = setting.direct ? "out/0118000A.out" : "net/1.msg";
  const std::string forwardTo = "forward to 2:280/10, 2:280/11";
  const struct {
    const char* name;
    Moment moment;
    std::string finishing;  // what the next run says it finishes
    std::string logLine;    // a line of the finishing run's log that shows how it did
    // The finishing run is killed in turn, on entering the naming of its first message file,
    // and a third run finishes.
    bool finishingKilled = false;
  } cases[] = {
      {"before the turnover",
       {"rename", "list/NODELIST.052", 1, ""},
       "NODEDIFF.A52 of section 1 (NODELIST): delete unpacked NODEDIFF.052",
       "+ hh:mm:ss  NODELIST.052 was never made: only the unpacked copies go."},
      {"after the turnover, before the move",
       {"unlink", "in/NODEDIFF.052", 1, ""},
       "NODEDIFF.A52 of section 1 (NODELIST): delete unpacked NODEDIFF.052; erase tickets of "
       "NODEDIFF.?52; move NODEDIFF.A52; " +
           forwardTo,
       "  hh:mm:ss     2:280/10"},
      {"after the move, before the forward",
       {"openat", "forward.txt", 1, ""},
       "NODEDIFF.A52 of section 1 (NODELIST): " + forwardTo,
       "  hh:mm:ss     2:280/10"},
      {"between two forward entries",
       {"openat", "forward.txt", 3, ""},
       "NODEDIFF.A52 of section 1 (NODELIST): forward to 2:280/11",
       "  hh:mm:ss     2:280/11"},
      {"the first entry's message made durable, not yet noted",
       {"rename", "flags/dorvane.pnd", 1, firstMessage},
       "NODEDIFF.A52 of section 1 (NODELIST): " + forwardTo,
       "  hh:mm:ss     2:280/10 (written by the interrupted run)"},
      {"the first entry's file whole under its temporary name",
       {"renameat2", firstNamed, 1, ""},
       "NODEDIFF.A52 of section 1 (NODELIST): " + forwardTo,
       "  hh:mm:ss     2:280/10"},
      {"after the turnover, and the finishing run in its first message",
       {"unlink", "in/NODEDIFF.052", 1, ""},
       "NODEDIFF.A52 of section 1 (NODELIST): " + forwardTo,
       "  hh:mm:ss     2:280/10",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const Prepared tree = Prepare(scratch, setting);
    const std::optional<int> number = NumberOf(trace, reference, c.moment);
    ASSERT_TRUE(number.has_value()) << trace;
    const std::string& call = c.moment.call;
    const std::optional<int> killed = RunTraced(strace, scratch, KillOnEntering(call, *number));
    ASSERT_EQ(killed, kKilled) << ReadFile(scratch.Path("console.out"));
    EXPECT_TRUE(fs::exists(scratch.Path("flags/dorvane.pnd")));
    if (c.finishingKilled) {
      // Only the naming of that file: the busy flags are named the same way before it.
      ASSERT_EQ(RunTraced(strace, scratch,
                          {"-o", "/dev/null", "-P", scratch.Path(firstNamed), "-e",
                           "trace=renameat2", "-e", "inject=renameat2:signal=SIGKILL:when=1"}),
                kKilled)
          << ReadFile(scratch.Path("console.out"));
    }

    const RunOutcome finishing = RunDorvane(scratch, tree.record);
    EXPECT_EQ(finishing.exitCode, 0) << finishing.console;
    EXPECT_EQ(FinishingLines(finishing, 1), Names{kFinishing + c.finishing}) << finishing.console;
    EXPECT_EQ(
        HasLine(finishing, "! WARNING: Seems like Dorvane on other line hang. Busy flag cleared."),
        setting.useBusyFlag)
        << finishing.console;
    const Names log = MaskedLog(scratch.Path("dorvane.log"));
    EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end()) << c.logLine;
    ExpectFinishedOnce(scratch, tree, setting.direct);
    ExpectFlagsClear(scratch);
    if (HasFailure()) {
      break;  // the scratch tree of the first failing moment stays to be looked at
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Interrupted,
                         ::testing::Values(Setting{false, false}, Setting{false, true},
                                           Setting{true, false}, Setting{true, true}),
                         SettingName);

// What `dorvane --status` says of the tree, with its exit code.
RunOutcome StatusOf(const Scratch& scratch) {
  RunOptions options;
  options.arguments = {"--status", "/C" + scratch.Path("dorvane.cfg")};
  options.workingDirectory = scratch.Path();
  return RunBinary(DORVANE_BINARY, options);
}

// With DeleteNodeList and DeleteNodeDiff the turnover erases the old list, the NodeDiff and its
// packed form once the new list has its name. A run killed right after the rename leaves them
// owed in its record, --status says so, and the next run erases them; one killed later, once
// the record was written again, owes them no more. Nothing is owed after the next run.
TEST_F(InterruptedTurnover, TheErasuresAfterTheRenameAreFinishedByTheNextRun) {
  const std::string pass = "NODEDIFF.A52 of section 1 (NODELIST): ";
  const struct {
    const char* name;
    const char* killedAt;  // the first unlink of this file, from the scratch root
    std::string owed;
    Names inLeft;  // what the killed run left in in/
    bool erasedNow;
  } cases[] = {
      // The old list's erasure is the first call that names a file after the rename and its sync.
      {"right after the rename",
       "list/NODELIST.045",
       pass + "delete old list NODELIST.045; delete used NODEDIFF.052, NODEDIFF.A52; delete "
              "unpacked NODEDIFF.052; erase tickets of NODEDIFF.?52",
       {"NODEDIFF.052", "NODEDIFF.A52", "nodediff.tic"},
       true},
      {"at the ticket's erasure",
       "in/nodediff.tic",
       pass + "erase tickets of NODEDIFF.?52",
       {"nodediff.tic"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const Week week = WriteCurrentList(scratch);
    const std::string newList = testgen::FileBytes(week.step.next.lines);
    WriteFile(scratch.Path("in/NODEDIFF.A52"), ZipNodeDiff(scratch, week.step.diff));
    WriteFile(scratch.Path("in/nodediff.tic"), "Area NODEDIFF\r\nFile nodediff.a52\r\n");
    config::ConfigRecord record = DefaultConfig(scratch);
    UseUnzip(record);
    record.DeleteNodeList = true;
    record.DeleteNodeDiff = true;
    record.DeleteTicFiles = true;
    WriteConfig(record, scratch.Path("dorvane.cfg"));
    ASSERT_EQ(RunTraced(strace, scratch,
                        {"-o", "/dev/null", "-P", scratch.Path(c.killedAt), "-e", "trace=unlink",
                         "-e", "inject=unlink:signal=SIGKILL:when=1"}),
              kKilled)
        << ReadFile(scratch.Path("console.out"));
    ASSERT_TRUE(ReadFile(scratch.Path("list/NODELIST.052")) == newList) << "not past the rename";
    EXPECT_EQ(FilesIn(scratch.root / "in"), c.inLeft);
    const RunOutcome before = StatusOf(scratch);
    EXPECT_EQ(before.exitCode, 1) << before.console;
    EXPECT_TRUE(HasLine(before, "   " + c.owed)) << before.console;
    fs::remove(scratch.root / "dorvane.log");  // the killed run's lines

    const RunOutcome finishing = RunDorvane(scratch, record);

    EXPECT_EQ(finishing.exitCode, 0) << finishing.console;
    EXPECT_EQ(FinishingLines(finishing, 1), Names{kFinishing + c.owed}) << finishing.console;
    const Names log = MaskedLog(scratch.Path("dorvane.log"));
    for (const char* line :
         {"+ hh:mm:ss  Old NodeList deleted.", "+ hh:mm:ss  Compiled NodeDiff deleted."}) {
      EXPECT_EQ(std::find(log.begin(), log.end(), line) != log.end(), c.erasedNow) << line;
    }
    EXPECT_EQ(FilesIn(scratch.root / "list"), Names{"NODELIST.052"});
    EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.052")) == newList);
    EXPECT_EQ(FilesIn(scratch.root / "in"), Names{});
    ExpectFlagsClear(scratch);
    const RunOutcome after = StatusOf(scratch);
    EXPECT_EQ(after.exitCode, 0) << after.console;
    EXPECT_TRUE(HasLine(after, "Pending work of an interrupted run: none")) << after.console;
    EXPECT_TRUE(HasLine(after, "Nothing needs attention.")) << after.console;
  }
  RecordProperty("cases", static_cast<int>(std::size(cases)));
}

// A record as a killed run of process `processId` on this host leaves it once its list, of the
// bytes `made`, is made.
std::string Record(int processId, const std::string& made, const std::string& rest) {
  char crc[5];
  std::snprintf(crc, sizeof crc, "%04X", testgen::BytesCrc(made));
  return "Dorvane pending work 3\nProcess " + std::to_string(processId) + "\nHost " +
         platform::HostName() +
         "\nSection 1\nListName NODELIST\nDiffName NODEDIFF\nNewList NODELIST.052\n"
         "NewListSize " +
         std::to_string(made.size()) + "\nNewListCrc " + crc +
         "\nApplied NODEDIFF.052\nPacked NODEDIFF.A52\n" + rest + "End\n";
}

// No process has this id: the killed run is gone.
constexpr int kGoneProcess = 2147483647;

// A record whose files are gone finishes what it can and says what it cannot: the ticket still
// there is erased, the copy that is gone counts as deleted, the NodeDiff that is gone is neither
// moved nor forwarded (no message may point at a missing file). The killed run's temporary
// files go, another process's stay.
TEST(InterruptedRecord, NamingVanishedFilesFinishesWhatItCan) {
  Scratch scratch;
  const Prepared tree = Prepare(scratch, {false, false});
  fs::remove(scratch.root / "in/NODEDIFF.A52");
  WriteFile(scratch.Path("list/NODELIST.052"), tree.newList);
  WriteFile(scratch.Path("flags/dorvane.pnd"),
            Record(kGoneProcess, tree.newList,
                   "Unpacked NODEDIFF.052\nTickets NODEDIFF.?52\nMove NODEDIFF.A52\n"
                   "Forward 1 2:280/10\nForward 2 2:280/11\n"));
  const std::string leftover = ".dorvane-" + std::to_string(kGoneProcess) + "-17.tmp";
  WriteFile(scratch.Path("net/" + leftover), "half a message");
  WriteFile(scratch.Path("flags/" + leftover), "half a record");
  WriteFile(scratch.Path("net/.dorvane-1-17.tmp"), "init's, whatever it is");

  const RunOutcome outcome = RunDorvane(scratch, tree.record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(FinishingLines(outcome, 5),
            (Names{kFinishing +
                       "NODEDIFF.A52 of section 1 (NODELIST): delete unpacked NODEDIFF.052; erase "
                       "tickets of NODEDIFF.?52; move NODEDIFF.A52; forward to 2:280/10, 2:280/11",
                   "Deleting unpacked NodeDiff.", "Moving Diff ... Done.",
                   "! WARNING: Interrupted run's NODEDIFF.A52 is gone: not moved.",
                   "! WARNING: Interrupted run's NodeDiff " + tree.record.MoveDiffPath +
                       "NODEDIFF.A52 is gone: not forwarded."}));
  EXPECT_FALSE(HasLine(outcome, "Forwarding Diff to"));
  EXPECT_EQ(FilesIn(scratch.root / "in"), (Names{"lastweek.tic"}));
  EXPECT_EQ(FilesIn(scratch.root / "moved"), Names{});
  EXPECT_EQ(FilesIn(scratch.root / "net"), (Names{".dorvane-1-17.tmp"}));
  ExpectFlagsClear(scratch);
}

// An entry the record names is served only while the configuration still has it as the record
// gives it: one whose address changed since, or that is gone, is said and gets nothing, under
// neither the old address nor the new; the others are served as recorded.
TEST(InterruptedRecord, ServesOnlyTheEntriesStillConfiguredAsRecorded) {
  Scratch scratch;
  const std::string kMoved = scratch.Path("moved/NODEDIFF.A52");
  const struct {
    const char* name;
    std::uint8_t forwardCount;
    const char* secondAddress;  // entry 2 as configured now
    std::map<std::string, int> received;
  } cases[] = {
      {"entry 2 has another address now",
       2,
       "2:280/12",
       {{"to 280/10", 1}, {"attaching " + kMoved, 1}}},
      {"entry 2 is no longer configured",
       1,
       "2:280/11",
       {{"to 280/10", 1}, {"attaching " + kMoved, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch.root);
    fs::create_directories(scratch.root);
    Prepared tree = Prepare(scratch, {false, false});
    fs::rename(scratch.root / "in/NODEDIFF.A52", scratch.root / "moved/NODEDIFF.A52");
    WriteFile(scratch.Path("list/NODELIST.052"), tree.newList);
    WriteFile(scratch.Path("flags/dorvane.pnd"),
              Record(kGoneProcess, tree.newList, "Forward 1 2:280/10\nForward 2 2:280/11\n"));
    tree.record.ForwardCount = c.forwardCount;
    tree.record.ForwardAddress[1] = c.secondAddress;

    const RunOutcome outcome = RunDorvane(scratch, tree.record);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(
        HasLine(outcome, "! WARNING: Forward entry 2 is no longer 2:280/11: not forwarded there."))
        << outcome.console;
    EXPECT_EQ(Received(scratch, tree), c.received);
    ExpectFlagsClear(scratch);
  }
}

// A record that names the turnover's erasures, with a file under the new list's name that is not
// the one recorded (last year's): the turnover did not happen, so nothing of it is erased; the
// unpacked copy goes, and this run's own pass applies the NodeDiff.
TEST(InterruptedRecord, ATurnoverThatDidNotHappenErasesNothing) {
  Scratch scratch;
  const Prepared tree = Prepare(scratch, {false, false});
  WriteFile(scratch.Path("in/NODEDIFF.052"), "the unpacked copy");
  WriteFile(scratch.Path("flags/dorvane.pnd"),
            Record(kGoneProcess, tree.newList,
                   "OldList NODELIST.045\nUsedDiff NODEDIFF.052\nUsedDiff NODEDIFF.A52\n"
                   "Unpacked NODEDIFF.052\nMove NODEDIFF.A52\n"));
  const std::string oldList = ReadFile(scratch.Path("list/NODELIST.045"));

  const RunOutcome outcome = RunDorvane(scratch, tree.record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(
      FinishingLines(outcome, 1),
      Names{kFinishing + "NODEDIFF.A52 of section 1 (NODELIST): delete unpacked NODEDIFF.052"})
      << outcome.console;
  const Names log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "+ hh:mm:ss  NODELIST.052 was never made: only the unpacked copies go."),
            log.end());
  EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.045")) == oldList);
  ExpectFinishedOnce(scratch, tree, false);
  ExpectFlagsClear(scratch);
}

// A record as a killed run of the first release leaves it: it names no file of the turnover.
std::string FirstReleaseRecord(const std::string& rest) {
  return "Dorvane pending work 1\nProcess " + std::to_string(kGoneProcess) + "\nHost " +
         platform::HostName() +
         "\nSection 1\nListName NODELIST\nDiffName NODEDIFF\nNewList NODELIST.052\n"
         "Applied NODEDIFF.052\nPacked NODEDIFF.A52\n" +
         rest + "End\n";
}

// The record of a run of the first release, killed before or after its turnover, is finished
// by an upgraded program as that release would have finished it: the list under the new list's
// name tells whether the turnover happened. Once taken for the one made, that list is named in
// the record this run writes, so a run stopped in turn leaves the work still owed, not a record
// that says the list was never made.
TEST(InterruptedRecord, ARecordOfTheFirstReleaseIsFinished) {
  const std::string owed =
      "Unpacked NODEDIFF.052\nTickets NODEDIFF.?52\nMove NODEDIFF.A52\n"
      "Forward 1 2:280/10\nForward 2 2:280/11\n";
  {
    SCOPED_TRACE("killed after the turnover, then a forward that cannot be written");
    Scratch scratch;
    const Prepared tree = Prepare(scratch, {false, false});
    WriteFile(scratch.Path("list/NODELIST.052"), tree.newList);
    WriteFile(scratch.Path("in/NODEDIFF.052"), "the unpacked copy");
    WriteFile(scratch.Path("flags/dorvane.pnd"), FirstReleaseRecord(owed));
    fs::remove_all(scratch.root / "net");

    const RunOutcome stopped = RunDorvane(scratch, tree.record);
    EXPECT_EQ(stopped.exitCode, 1) << stopped.console;
    EXPECT_NE(stopped.console.find("FATAL ERROR: Error writing message."), std::string::npos)
        << stopped.console;
    const std::string record = ReadFile(scratch.Path("flags/dorvane.pnd"));
    EXPECT_NE(record.find("NewList NODELIST.052\nNewListSize " +
                          std::to_string(tree.newList.size()) + "\nNewListCrc "),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("Forward 1 2:280/10\nForward 2 2:280/11\n"), std::string::npos) << record;

    fs::create_directories(scratch.root / "net");
    const RunOutcome finished = RunDorvane(scratch, tree.record);
    EXPECT_EQ(finished.exitCode, 0) << finished.console;
    EXPECT_EQ(
        FinishingLines(finished, 1),
        Names{kFinishing + "NODEDIFF.A52 of section 1 (NODELIST): forward to 2:280/10, 2:280/11"})
        << finished.console;
    ExpectFinishedOnce(scratch, tree, false);
    ExpectFlagsClear(scratch);
  }
  {
    SCOPED_TRACE("killed before the turnover");
    Scratch scratch;
    const Prepared tree = Prepare(scratch, {false, false});
    fs::remove(scratch.root / "list/NODELIST.052");  // no list of the new list's name
    WriteFile(scratch.Path("in/NODEDIFF.052"), "the unpacked copy");
    WriteFile(scratch.Path("flags/dorvane.pnd"), FirstReleaseRecord(owed));

    const RunOutcome outcome = RunDorvane(scratch, tree.record);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(
        FinishingLines(outcome, 1),
        Names{kFinishing + "NODEDIFF.A52 of section 1 (NODELIST): delete unpacked NODEDIFF.052"})
        << outcome.console;
    ExpectFinishedOnce(scratch, tree, false);
    ExpectFlagsClear(scratch);
  }
}

// The files the turnover made are never erased, whatever the record names among the old ones:
// neither the new list nor an outside index of its name; the old list that is named goes.
TEST(InterruptedRecord, NeverErasesWhatTheTurnoverMade) {
  Scratch scratch;
  const Prepared tree = Prepare(scratch, {false, false});
  fs::remove(scratch.root / "in/NODEDIFF.A52");
  WriteFile(scratch.Path("list/NODELIST.052"), tree.newList);
  WriteFile(scratch.Path("list/nodelist.i52"), std::string("\x01\x00\x03\x00", 4));
  WriteFile(scratch.Path("flags/dorvane.pnd"),
            Record(kGoneProcess, tree.newList,
                   "OldList NODELIST.045\nOldList NODELIST.052\nOldList NODELIST.I52\n"));

  const RunOutcome outcome = RunDorvane(scratch, tree.record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  for (const char* name : {"NODELIST.052", "NODELIST.I52"}) {
    EXPECT_TRUE(HasLine(outcome, std::string("! WARNING: Interrupted run's ") + name +
                                     " is of the new NodeList NODELIST.052: not deleted."))
        << outcome.console;
  }
  EXPECT_EQ(FilesIn(scratch.root / "list"), (Names{"NODELIST.052", "nodelist.i52"}));
  EXPECT_TRUE(ReadFile(scratch.Path("list/NODELIST.052")) == tree.newList);
  ExpectFlagsClear(scratch);
}

// The killed run's temporary files go from the point directory its write names, and from no
// directory outside the outbound however the recorded path leads there.
TEST(InterruptedRecord, ErasesLeftoversOnlyInsideTheOutbound) {
  const std::string leftover = ".dorvane-" + std::to_string(kGoneProcess) + "-17.tmp";
  const struct {
    const char* directory;  // of the recorded flow file, below out/
    const char* leftovers;  // where the killed run's temporary file is, from the root
    bool erased;
  } cases[] = {
      {"0118000a.pnt/", "out/0118000a.pnt/", true},
      {"../victim/", "victim/", false},
      {"0118000a.pnt/../../victim/", "victim/", false},
      {"..\\victim\\", "victim/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    Scratch scratch;
    const Prepared tree = Prepare(scratch, {true, false});
    fs::remove(scratch.root / "in/NODEDIFF.A52");
    WriteFile(scratch.Path("list/NODELIST.052"), tree.newList);
    const std::string flowFile = tree.mailPath + c.directory + "0000000C.flo";
    WriteFile(scratch.Path("flags/dorvane.pnd"),
              Record(kGoneProcess, tree.newList,
                     "Forward 1 2:280/10\nWriting 1\nFlowFile " + flowFile + "\nFlowLine " +
                         tree.record.MoveDiffPath + "NODEDIFF.A52\nFlowStart -1\n"));
    fs::create_directories(scratch.root / "out/0118000a.pnt");
    fs::create_directories(scratch.root / c.leftovers);
    const std::string left = scratch.Path(std::string(c.leftovers) + leftover);
    WriteFile(left, "a file of the same name, somewhere");

    const RunOutcome outcome = RunDorvane(scratch, tree.record);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(fs::exists(left), !c.erased);
    ExpectFlagsClear(scratch);
  }
}

// A record that cannot be read is set aside for the sysop, or left where it is when the name for
// that is taken; a record whose run still works (without the busy flag nothing else keeps two
// copies apart) is left to it. Either way the run goes on with its own work and never writes
// over the record it left.
TEST(InterruptedRecord, NotFinishedIsLeftForTheSysopAndTheRunGoesOn) {
  const std::string garbage = "Dorvane pending work 3\nSection one\nEnd\n";
  const std::string running = Record(static_cast<int>(getpid()), "", "Forward 1 2:280/10\n");
  const struct {
    const char* name;
    std::string record;
    bool asideTaken;      // dorvane.pnd.bad is there already
    std::string warning;  // after "! WARNING: ", with PATH for the record's path
    bool recordStays;
  } cases[] = {
      {"unreadable", garbage, false,
       "Interrupted run's record PATH cannot be read (line 2: field Section cannot be read); "
       "kept as PATH.bad for the sysop.",
       false},
      {"unreadable, its other name taken", garbage, true,
       "Interrupted run's record PATH cannot be read (line 2: field Section cannot be read); left "
       "for the sysop, and this run keeps no record.",
       true},
      {"of a run that still works", running, false,
       "Pending work of process " + std::to_string(getpid()) + ", which still runs, is left to it.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const Prepared tree = Prepare(scratch, {false, false});
    const std::string path = scratch.Path("flags/dorvane.pnd");
    WriteFile(path, c.record);
    if (c.asideTaken) {
      WriteFile(path + ".bad", "an older one");
    }
    std::string warning = c.warning;
    for (std::size_t at; (at = warning.find("PATH")) != std::string::npos;) {
      warning.replace(at, 4, path);
    }

    const RunOutcome outcome = RunDorvane(scratch, tree.record);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_TRUE(HasLine(outcome, "! WARNING: " + warning)) << outcome.console;
    EXPECT_EQ(ReadFile(path), c.recordStays ? c.record : "");
    EXPECT_EQ(ReadFile(path + ".bad"), c.asideTaken    ? "an older one"
                                       : c.recordStays ? ""
                                                       : c.record);
    ExpectFinishedOnce(scratch, tree, false);
  }
}

}  // namespace
}  // namespace e2e
