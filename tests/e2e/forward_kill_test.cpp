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
#include "support/ftn.h"
#include "support/peers.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The calls that change a file or a name, and the writes to the console among them.
constexpr const char* kChangingCalls =
    "openat,creat,write,pwrite64,writev,fsync,fdatasync,close,rename,renameat,renameat2,link,"
    "linkat,unlink,unlinkat,mkdir,mkdirat,fchmod,fchown,ftruncate";

// One moment: the n-th call of a kind.
using Moment = std::pair<std::string, int>;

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
  const std::vector<std::pair<std::string, std::uint16_t>> entries{
      {"2:280/10", 0x0000}, {"2:280/10.12", 0x0000}, {"2:280/11", 0x0002}};
  record.ForwardCount = static_cast<std::uint8_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    record.ForwardName[i] = "Entry " + std::to_string(i + 1);
    record.ForwardAddress[i] = entries[i].first;
    record.ForwardAttribute[i] = entries[i].second;
    record.ForwardSendTemplate[i] = true;
    record.ForwardSections[i] = 1;
  }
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

// The file-changing calls of a whole run from the first that names `from`, each with its number
// among the calls of its kind.
std::vector<Moment> MomentsFrom(const std::string& trace, const std::string& from) {
  std::vector<Moment> moments;
  std::map<std::string, int> seen;
  bool forwarding = false;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("---") || line.starts_with("+++")) {
      continue;
    }
    const std::string call = line.substr(0, paren);
    const int number = ++seen[call];
    forwarding = forwarding || line.find(from) != std::string::npos;
    if (forwarding) {
      moments.emplace_back(call, number);
    }
  }
  return moments;
}

// The program's temporary names: a commit's, and a busy flag's while it is written.
bool IsTemporary(const std::string& name) {
  return (name.starts_with(".dorvane-") && name.ends_with(".tmp")) ||
         name.ends_with(".dorvane-flag");
}

// Every file a mailer or tosser takes is whole: each *.msg reads as a stored message ending
// with its text's NUL, each flow-file line is ended and names a file that exists (a mailer
// skips an empty line), each packet reads whole with its messages whole and one terminator.
// Beside them only temporary files and busy flags, whose names nothing takes.
void ExpectEverythingWhole(const Scratch& scratch, std::size_t& messages) {
  for (const auto& entry : fs::recursive_directory_iterator(scratch.root / "mail")) {
    if (entry.is_directory()) {
      continue;
    }
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    const std::string bytes = ReadFile(entry.path());
    SCOPED_TRACE(entry.path().string());
    if (IsTemporary(name) || extension == ".bsy") {
      continue;
    }
    if (extension == ".msg") {
      const auto message = support::ReadStoredMessage(bytes);
      ASSERT_TRUE(message.has_value());
      EXPECT_TRUE(message->textTerminated);
      EXPECT_TRUE(message->subject.empty() || fs::is_regular_file(message->subject));
      ++messages;
    } else if (extension.size() == 4 && extension.substr(2) == "lo") {
      bool terminated = false;
      const std::vector<std::string> lines = support::FlowLines(bytes, terminated);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
          EXPECT_TRUE(fs::is_regular_file(lines[i])) << lines[i];
          EXPECT_TRUE(terminated || i + 1 < lines.size() ||
                      lines[i] == scratch.Path("old/NODEDIFF.045"))
              << "an unended line that is not the old one: " << lines[i];
        }
      }
    } else if (extension.size() == 4 && extension.substr(2) == "ut") {
      const auto packet = support::ReadPacket(bytes);
      ASSERT_TRUE(packet.has_value());
      messages += packet->messages.size();
    } else {
      ADD_FAILURE() << "a file no forwarding writes";
    }
  }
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
  const std::optional<int> traced =
      RunTraced(*strace, reference,
                {"-o", reference.Path("trace.txt"), "-e", std::string("trace=") + kChangingCalls});
  if (traced != 0) {
    GTEST_SKIP() << "dorvane cannot be traced here: " << ReadFile(reference.Path("console.out"));
  }
  std::size_t whole = 0;
  ExpectEverythingWhole(reference, whole);
  // The other program's message and the three of the run (two in the node's packet).
  ASSERT_EQ(whole, 4u) << ReadFile(reference.Path("console.out"));
  const std::vector<Moment> moments =
      MomentsFrom(ReadFile(reference.Path("trace.txt")), GetParam().from);
  ASSERT_GT(moments.size(), 10u);

  int killed = 0;
  for (const auto& [call, number] : moments) {
    SCOPED_TRACE("killed on entering " + call + " number " + std::to_string(number));
    Scratch scratch;
    const config::ConfigRecord stateRecord = Prepare(scratch, direct);
    const std::optional<int> status =
        RunTraced(*strace, scratch,
                  {"-o", "/dev/null", "-e", "trace=" + call, "-e",
                   "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(number)});
    if (status == 128 + 9) {
      ++killed;
    }
    const std::string diff = ReadFile(reference.Path("moved/NODEDIFF.052"));
    std::size_t messages = 0;
    ExpectEverythingWhole(scratch, messages);
    EXPECT_GE(messages, 1u);  // the other program's is never lost
    ExpectTheNodeDiffWhole(scratch, diff);

    const RunOutcome again = RunDorvane(scratch, stateRecord);
    EXPECT_EQ(again.exitCode, 0) << "the next run: " << again.console;
    std::size_t afterwards = 0;
    ExpectEverythingWhole(scratch, afterwards);
    EXPECT_GE(afterwards, messages);
    EXPECT_LE(afterwards, whole);  // nothing sent twice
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
