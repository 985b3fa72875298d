// A forwarding run killed with SIGKILL at any moment leaves no partial message, flow line or
// packet that a mailer or tosser would pick up. The moments are every call of the built
// dorvane that changes a file, from the first look at the template on: strace delivers the
// kill on entering the n-th call of each kind, one run per moment.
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
    std::string packet(58, '\0');
    packet[18] = 2;  // packet type
    packet += std::string("\x02\0", 2) + std::string(12, '\0') + "01 Jan 26  00:00:00" +
              std::string(1, '\0') + "To" + std::string(1, '\0') + "From" + std::string(1, '\0') +
              "Subject" + std::string(1, '\0') + "Old text" + std::string(3, '\0');
    WriteFile(scratch.Path("mail/0118000A.out"), packet);
  } else {
    WriteFile(scratch.Path("mail/1.msg"), std::string(190, '\0') + "another's" + '\0');
  }
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  return record;
}

// The file-changing calls of a whole run from its first look at the template, each with its
// number among the calls of its kind.
std::vector<Moment> MomentsOfForwarding(const std::string& trace, const std::string& templateName) {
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
    forwarding = forwarding || line.find(templateName) != std::string::npos;
    if (forwarding) {
      moments.emplace_back(call, number);
    }
  }
  return moments;
}

bool IsTemporary(const std::string& name) {
  return name.starts_with(".dorvane-") && name.ends_with(".tmp");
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

class KilledForward : public ::testing::TestWithParam<bool> {};

TEST_P(KilledForward, LeavesNothingPartialAtAnyMoment) {
  const bool direct = GetParam();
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
      MomentsOfForwarding(ReadFile(reference.Path("trace.txt")), "forward.txt");
  ASSERT_GT(moments.size(), 30u);

  int killed = 0;
  for (const auto& [call, number] : moments) {
    SCOPED_TRACE("killed on entering " + call + " number " + std::to_string(number));
    Scratch scratch;
    Prepare(scratch, direct);
    const std::optional<int> status =
        RunTraced(*strace, scratch,
                  {"-o", "/dev/null", "-e", "trace=" + call, "-e",
                   "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(number)});
    if (status == 128 + 9) {
      ++killed;
    }
    std::size_t messages = 0;
    ExpectEverythingWhole(scratch, messages);
    EXPECT_GE(messages, 1u);  // the other program's is never lost
    if (HasFailure()) {
      break;  // one moment's files are enough to look at; the scratch directory stays
    }
  }
  RecordProperty("moments", static_cast<int>(moments.size()));
  RecordProperty("killed", killed);
  // Every moment falls before the end of the run; a run that ended instead says the trace and
  // the kills no longer meet.
  if (!HasFailure()) {
    EXPECT_GT(killed, static_cast<int>(moments.size()) / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(NetmailAndOutbound, KilledForward, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Outbound" : "Netmail"; });

}  // namespace
}  // namespace e2e
