// SPDX-License-Identifier: GPL-2.0-or-later
// A run killed with SIGKILL at any moment of its move or its forwarding leaves no partial
// message, flow line or packet that a mailer or tosser would pick up, and the NodeDiff whole
// where it arrived or where it was moved; a normal run afterwards ends well and leaves the same
// true. The moments are every call of the built dorvane that changes a file, from the first
// one that touches the move directory, or from the first look at the template: strace delivers
// the kill on entering the n-th call of each kind, one run per moment.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "kinds.h"
#include "mail.h"
#include "support/peers.h"
#include "trace.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The calls that change a file or a name, and the writes to the console among them.
constexpr const char* kChangingCalls =
    "openat,creat,write,pwrite64,writev,fsync,fdatasync,close,rename,renameat,renameat2,link,"
    "linkat,unlink,unlinkat,mkdir,mkdirat,fchmod,fchown,ftruncate";

// A run that has the NodeDiff to forward, to three entries, into a netmail or an outbound that
// already holds another program's files: they are updated, not only created.
config::ConfigRecord Prepare(const Scratch& scratch, bool direct) {
  const Week week = WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
  WriteFile(scratch.Path("old/NODEDIFF.045"), "last week's, sent before");
  config::ConfigRecord record = DefaultConfig(scratch);
  record.MoveDiffPath = scratch.Path("moved", true);
  fs::create_directories(scratch.root / "moved");
  record.OwnerAddress = "2:280/5";
  record.DirectOutbound = direct;
  record.NetmailPath = scratch.Path("mail", true);
  record.ForwardTemplate = scratch.Path("forward.txt");
  // A long template makes the packets' writes span several pages.
  WriteFile(record.ForwardTemplate, std::string(20000, 'T') + "\r\n");
  SetForwardEntries(
      record,
      {{"Entry 1", "2:280/10"}, {"Entry 2", "2:280/10.12"}, {"Entry 3", "2:280/11", 0x0002}});
  fs::create_directories(record.NetmailPath);
  if (direct) {
    // A flow file without a final line end and a packet of one message, as another program
    // left them for the node.
    WriteFile(scratch.Path("mail/0118000A.flo"), scratch.Path("old/NODEDIFF.045"));
    WriteFile(scratch.Path("mail/0118000A.out"), PacketOfAnotherProgram());
  } else {
    WriteFile(scratch.Path("mail/1.msg"), std::string(190, '\0') + "another's" + '\0');
  }
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  return record;
}

// The file-changing calls of a whole run from the first that names `from`.
std::vector<TracedCall> MomentsFrom(const std::string& trace, const std::string& from) {
  std::vector<TracedCall> moments;
  for (const TracedCall& call : TracedCalls(trace)) {
    if (!moments.empty() || call.line.find(from) != std::string::npos) {
      moments.push_back(call);
    }
  }
  return moments;
}

// The program's temporary names: a commit's, and a busy flag's while it is written.
bool IsTemporary(const std::string& relative) {
  const std::string name = fs::path(relative).filename().string();
  return (name.starts_with(".dorvane-") && name.ends_with(".tmp")) ||
         name.ends_with(".dorvane-flag");
}

// Every file a mailer or tosser takes is whole and keeps what another program wrote (mail.h);
// beside them only temporary files and busy flags, whose names nothing takes. Answers what the
// forward added.
Mail ExpectEverythingWhole(const Scratch& scratch, const Tree& before) {
  Mail mail = ReadMail(ReadTree(scratch.root), before, "mail", scratch.Path("", true));
  EXPECT_EQ(mail.faults, std::vector<std::string>{});
  for (const std::string& other : mail.others) {
    EXPECT_TRUE(IsTemporary(other) || other.ends_with(".bsy")) << "a file no forwarding writes";
  }
  // The lines name the files from the root, which differs from tree to tree.
  std::map<std::string, int> lines;
  for (const auto& [line, count] : mail.flowLinesAdded) {
    std::string relative = line;
    relative.erase(relative.find(scratch.Path()), scratch.Path().size());
    lines[relative] = count;
  }
  mail.flowLinesAdded = lines;
  return mail;
}

// The NodeDiff is whole in at least one of the two places, and whole wherever it is.
void ExpectTheNodeDiffWhole(const Scratch& scratch, const std::string& diff) {
  int whole = 0;
  for (const char* place : {"in/NODEDIFF.052", "moved/NODEDIFF.052"}) {
    if (fs::exists(scratch.root / place)) {
      EXPECT_EQ(ReadFile(scratch.root / place), diff) << place;
      ++whole;
    }
  }
  EXPECT_GE(whole, 1) << "the NodeDiff is gone";
}

struct KillCase {
  const char* name;
  bool direct;
  const char* from;  // the kills begin at the first call that names this
};

class KilledForward : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledForward, LeavesNothingPartialAtAnyMoment) {
  const bool direct = GetParam().direct;
  const std::optional<std::string> strace = support::FindPeer("strace");
  if (!strace) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  Scratch reference;
  config::ConfigRecord record = Prepare(reference, direct);
  const Tree referenceBefore = ReadTree(reference.root);
  const std::optional<int> traced =
      RunTraced(*strace, reference,
                {"-o", reference.Path("trace.txt"), "-e", std::string("trace=") + kChangingCalls});
  if (traced != 0) {
    GTEST_SKIP() << "dorvane cannot be traced here: " << ReadFile(reference.Path("console.out"));
  }
  // The three messages of the run, two in the node's packet.
  const Mail whole = ExpectEverythingWhole(reference, referenceBefore);
  ASSERT_EQ(whole.messages, 3u) << ReadFile(reference.Path("console.out"));
  const std::vector<TracedCall> moments =
      MomentsFrom(ReadFile(reference.Path("trace.txt")), GetParam().from);
  ASSERT_GT(moments.size(), 10u);

  int killed = 0;
  for (const TracedCall& moment : moments) {
    SCOPED_TRACE("killed on entering " + moment.call + " number " + std::to_string(moment.number));
    Scratch scratch;
    const config::ConfigRecord stateRecord = Prepare(scratch, direct);
    const Tree before = ReadTree(scratch.root);
    const std::optional<int> status =
        RunTraced(*strace, scratch, KillOnEntering(moment.call, moment.number));
    if (status == 128 + 9) {
      ++killed;
    }
    const std::string diff = ReadFile(reference.Path("moved/NODEDIFF.052"));
    ExpectEverythingWhole(scratch, before);
    ExpectTheNodeDiffWhole(scratch, diff);

    const RunOutcome again = RunDorvane(scratch, stateRecord);
    EXPECT_EQ(again.exitCode, 0) << "the next run: " << again.console;
    // Every message and file sent, each once.
    const Mail afterwards = ExpectEverythingWhole(scratch, before);
    EXPECT_EQ(afterwards.messagesTo, whole.messagesTo);
    EXPECT_EQ(afterwards.flowLinesAdded, whole.flowLinesAdded);
    ExpectTheNodeDiffWhole(scratch, diff);
    if (HasFailure()) {
      break;  // one moment's files are enough to look at; the scratch directory stays
    }
  }
  RecordProperty("cases", static_cast<int>(moments.size()));
  RecordProperty("killed", killed);
  // Every moment falls before the end of the run; a run that ended instead says the trace and
  // the kills no longer meet.
  if (!HasFailure()) {
    EXPECT_GT(killed, static_cast<int>(moments.size()) / 2);
  }
}

void PrintTo(const KillCase& c, std::ostream* out) {
  *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(MoveNetmailAndOutbound, KilledForward,
                         ::testing::Values(KillCase{"Move", false, "/moved/"},
                                           KillCase{"Netmail", false, "forward.txt"},
                                           KillCase{"Outbound", true, "forward.txt"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e
