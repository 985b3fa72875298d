// SPDX-License-Identifier: GPL-2.0-or-later
// Forwarding through the built dorvane: the applied NodeDiff goes to the forward entries of its
// section as *.MSG netmail or into a Binkley-style outbound, with the console and log lines,
// warnings and refusals the sysop sees; the real tosser and mailer take what it wrote.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "support/ftn.h"
#include "support/peers.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A run that applies NODEDIFF.052 to NODELIST.045 and forwards it from 2:280/5 (Test Sysop)
// with the template forward.txt, as *.MSG netmail into net/ or, direct, into out/.
config::ConfigRecord ForwardConfig(const Scratch& scratch, bool direct,
                                   const std::vector<ForwardEntry>& entries) {
  config::ConfigRecord record = DefaultConfig(scratch);
  record.OwnerAddress = "2:280/5";
  record.DirectOutbound = direct;
  record.NetmailPath = scratch.Path(direct ? "out" : "net", true);
  record.ForwardTemplate = scratch.Path("forward.txt");
  fs::create_directories(record.NetmailPath);
  WriteFile(record.ForwardTemplate, "The NodeDiff of this week.\r\n");
  SetForwardEntries(record, entries);
  return record;
}

// NODELIST.045 and the plain NODEDIFF.052 that applies to it.
void WritePlainWeek(const Scratch& scratch) {
  const Week week = WriteCurrentList(scratch);
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
}

bool IsReport(const std::string& line) {
  return line.ends_with("Process successfuly finished.") ||
         line.ends_with("Process finished with warning(s).");
}

// What the forward of the first pass showed or logged: the lines after the application's
// report, up to the next pass.
Names ForwardLines(const Names& lines, const std::string& nextPass) {
  const auto report = std::find_if(lines.begin(), lines.end(), IsReport);
  if (report == lines.end()) {
    return {"(no report of an application)"};
  }
  const auto next = std::find_if(
      report + 1, lines.end(), [&](const std::string& line) { return line.starts_with(nextPass); });
  return Names(report + 1, next);
}
Names ForwardConsole(const RunOutcome& outcome) {
  return ForwardLines(outcome.consoleLines, "Files to process");
}
Names ForwardLog(const Scratch& scratch) {
  return ForwardLines(MaskedLog(scratch.Path("dorvane.log")), "~ hh:mm:ss  Current NodeList");
}

// The stored messages in net/, in the order of their numbers.
std::vector<support::StoredMessage> Messages(const Scratch& scratch) {
  std::vector<support::StoredMessage> messages;
  for (int number = 1; fs::exists(scratch.root / "net" / (std::to_string(number) + ".msg"));
       ++number) {
    messages.push_back(support::ReadStoredMessage(
                           ReadFile(scratch.root / "net" / (std::to_string(number) + ".msg")))
                           .value());
  }
  return messages;
}

std::string Address(const support::StoredMessage& m) {
  return std::to_string(m.destZone) + ":" + std::to_string(m.destNet) + "/" +
         std::to_string(m.destNode) + "." + std::to_string(m.destPoint);
}

// One good entry and one mistyped: the second is named in a warning that continues the line
// begun with its address, and the first gets its message.
TEST(Forward, TranscriptOfAGoodAndAMistypedEntry) {
  Scratch scratch;
  WritePlainWeek(scratch);
  const config::ConfigRecord record = ForwardConfig(
      scratch, false, {{"Node One", "2:280/1", 0x0001}, {"Node X", "2:280/x", 0x0001}});

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(ForwardConsole(outcome),
            (Names{"Forwarding Diff to", "   2:280/1 - Done.",
                   "   2:280/x ! WARNING: Bad destination address for entry 2."}));
  EXPECT_EQ(ForwardLog(scratch), (Names{"+ hh:mm:ss  Diff forwarded to", "  hh:mm:ss     2:280/1",
                                        "! hh:mm:ss  Bad destination address for entry 2."}));
  const auto messages = Messages(scratch);
  ASSERT_EQ(messages.size(), 1u);
  const support::StoredMessage& m = messages[0];
  EXPECT_EQ(Address(m), "2:280/1.0");
  EXPECT_EQ((std::vector<int>{m.origZone, m.origNet, m.origNode, m.origPoint}),
            (std::vector<int>{2, 280, 5, 0}));
  EXPECT_EQ(m.fromUserName, "Test Sysop");
  EXPECT_EQ(m.toUserName, "Node One");
  EXPECT_EQ(m.subject, scratch.Path("in/NODEDIFF.052"));
  EXPECT_EQ(m.attribute, 0x0011);
  EXPECT_EQ(m.text.substr(0, 22), "\x01INTL 2:280/1 2:280/5\r");
  EXPECT_TRUE(m.text.ends_with("\rThe NodeDiff of this week.\r")) << m.text;
  EXPECT_TRUE(m.textTerminated);
}

// A destination part beyond a word is a bad address: 2:280/65546 is skipped with the warning,
// not sent to 2:280/10, which its low 16 bits would name.
TEST(Forward, AnAddressPartBeyondAWordIsABadAddress) {
  Scratch scratch;
  WritePlainWeek(scratch);
  const config::ConfigRecord record = ForwardConfig(
      scratch, false, {{"Not Ten", "2:280/65546"}, {"Not One", "65537"}, {"Eleven", "2:280/11"}});

  const RunOutcome outcome = RunDorvane(scratch, record);

  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(
      ForwardConsole(outcome),
      (Names{"Forwarding Diff to", "   2:280/65546 ! WARNING: Bad destination address for entry 1.",
             "   65537 ! WARNING: Bad destination address for entry 2.", "   2:280/11 - Done."}));
  const auto messages = Messages(scratch);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Address(messages[0]), "2:280/11.0");
  EXPECT_EQ(messages[0].toUserName, "Eleven");
}

// Entries of other sections are passed over without a word; addresses without zone or net
// take the owner's.
TEST(Forward, SectionMaskAndOwnerDefaults) {
  struct Case {
    std::vector<ForwardEntry> entries;
    Names console;
    Names addresses;
  };
  const Case cases[] = {
      {{{"Other section", "2:280/9", 0, true, 0x0002},
        {"Net mate", "1", 0, true, 0x0001},
        {"Elsewhere", "3:5/7.2", 0, true, 0x1003}},
       {"Forwarding Diff to", "   1 - Done.", "   3:5/7.2 - Done."},
       {"2:280/1.0", "3:5/7.2"}},
      {{{"Other section", "2:280/9", 0, true, 0x0002}}, {"Forwarding Diff to"}, {}},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    WritePlainWeek(scratch);
    const RunOutcome outcome = RunDorvane(scratch, ForwardConfig(scratch, false, c.entries));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(ForwardConsole(outcome), c.console);
    const Names log = ForwardLog(scratch);
    ASSERT_FALSE(log.empty()) << outcome.console;
    EXPECT_EQ(log.front(), "+ hh:mm:ss  Diff forwarded to");
    Names addresses;
    for (const support::StoredMessage& m : Messages(scratch)) {
      addresses.push_back(Address(m));
    }
    EXPECT_EQ(addresses, c.addresses);
  }
}

// Forwarding is refused, with its warning and without a message, when the NodeDiff is deleted
// or the system's own address is mistyped; without entries nothing at all is said.
TEST(Forward, RefusalsWriteNothing) {
  struct Case {
    bool deleteNodeDiff;
    std::string owner;
    std::size_t entries;
    Names console;
  };
  const Case cases[] = {
      {true, "2:280/5", 1, {"! WARNING: Forward function aborted. Delete NodeDiff flag set !"}},
      {false, "2:280/x", 1, {"! WARNING: Forward function aborted. Invalid owner address."}},
      {false, "", 1, {"! WARNING: Forward function aborted. Invalid owner address."}},
      // A part outside 0-65535 is no address, not the system its low 16 bits would name.
      {false, "70000:280/5", 1, {"! WARNING: Forward function aborted. Invalid owner address."}},
      {false, "2:280/-1", 1, {"! WARNING: Forward function aborted. Invalid owner address."}},
      {false, "2:280/5", 0, {}},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    WritePlainWeek(scratch);
    config::ConfigRecord record = ForwardConfig(scratch, false, {{"Node One", "2:280/1"}});
    record.DeleteNodeDiff = c.deleteNodeDiff;
    record.OwnerAddress = c.owner;
    record.ForwardCount = static_cast<std::uint8_t>(c.entries);
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(ForwardConsole(outcome), c.console) << c.owner;
    Names log;
    for (const std::string& line : c.console) {
      log.push_back("! hh:mm:ss  " + line.substr(std::string("! WARNING: ").size()));
    }
    EXPECT_EQ(ForwardLog(scratch), log);
    EXPECT_EQ(FilesIn(scratch.root / "net"), Names{});
  }
}

// Without its template a message carries the control lines only; in the outbound it is a
// flow-file entry without a packet.
TEST(Forward, AMissingTemplateGivesMessagesWithoutText) {
  for (const bool direct : {false, true}) {
    Scratch scratch;
    WritePlainWeek(scratch);
    config::ConfigRecord record = ForwardConfig(scratch, direct, {{"Node One", "2:280/1"}});
    record.ForwardTemplate = scratch.Path("missing.txt");
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(ForwardLog(scratch),
              (Names{"! hh:mm:ss  Notify template not found. Null message will be send.",
                     "+ hh:mm:ss  Diff forwarded to", "  hh:mm:ss     2:280/1"}));
    if (direct) {
      EXPECT_EQ(FilesIn(scratch.root / "out"), Names{"01180001.flo"});
      EXPECT_EQ(ReadFile(scratch.root / "out/01180001.flo"),
                scratch.Path("in/NODEDIFF.052") + "\r\n");
    } else {
      const auto messages = Messages(scratch);
      ASSERT_EQ(messages.size(), 1u);
      const std::string serial = messages[0].text.substr(38, 8);  // the clock's
      EXPECT_EQ(messages[0].text, "\x01INTL 2:280/1 2:280/5\r\x01MSGID: 2:280/5 " + serial +
                                      "\r\x01PID: Dorvane 1.02ba/2\r");
    }
  }
}

// The subject names the NodeDiff where it lies after the move, from the root and as its name
// is spelt on disk: the packed file as it arrived when it came packed.
TEST(Forward, TheSubjectIsTheMovedFile) {
  struct Case {
    std::string arrived;       // "" for the plain NODEDIFF.052
    std::string nodeDiffPath;  // relative to the scratch root
    std::string moveDiffPath;  // relative to the scratch root; "" for no move
    std::string subject;       // relative to the scratch root
  };
  const Case cases[] = {
      {"", "in/", "", "in/NODEDIFF.052"},
      {"", "in/", "moved/", "moved/NODEDIFF.052"},
      {"nodediff.a52", "in/", "moved/", "moved/nodediff.a52"},
      {"NODEDIFF.A52", "in/", "", "in/NODEDIFF.A52"},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    config::ConfigRecord record = ForwardConfig(scratch, false, {{"Node One", "2:280/1"}});
    const Week week = WriteCurrentList(scratch);
    if (c.arrived.empty()) {
      WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(week.step.diff));
    } else {
      UseUnzip(record);
      WriteFile(scratch.Path("in/" + c.arrived), ZipNodeDiff(scratch, week.step.diff));
    }
    // Relative directories: the mailer, in a directory of its own, must still find the file.
    record.NodeDiffPath = c.nodeDiffPath;
    record.MoveDiffPath = c.moveDiffPath;
    fs::create_directories(scratch.root / "moved");
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    const auto messages = Messages(scratch);
    ASSERT_EQ(messages.size(), 1u) << outcome.console;
    EXPECT_EQ(messages[0].subject, scratch.Path(c.subject));
    EXPECT_TRUE(fs::exists(messages[0].subject)) << messages[0].subject;
  }
}

TEST(Forward, TheCrashBitMakesACrashMessage) {
  for (const bool direct : {false, true}) {
    Scratch scratch;
    WritePlainWeek(scratch);
    const RunOutcome outcome =
        RunDorvane(scratch, ForwardConfig(scratch, direct, {{"Node One", "2:280/1", 0x0002}}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    if (direct) {
      EXPECT_EQ(FilesIn(scratch.root / "out"), (Names{"01180001.clo", "01180001.cut"}));
    } else {
      const auto messages = Messages(scratch);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].attribute, 0x0012);
    }
  }
}

// A message that cannot be written stops the run; what was written for the entries before it
// stays.
TEST(Forward, AWriteFailureIsErrorWritingMessage) {
  for (const bool direct : {false, true}) {
    Scratch scratch;
    WritePlainWeek(scratch);
    config::ConfigRecord record =
        ForwardConfig(scratch, direct, {{"Node One", "2:280/1"}, {"Node Two", "2:280/2"}});
    if (direct) {
      WriteFile(scratch.Path("out/01180002.out"), "not a packet");
    } else {
      record.NetmailPath = scratch.Path("missing", true);
    }
    const RunOutcome outcome = RunDorvane(scratch, record);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.console;
    const Names console = ForwardConsole(outcome);
    const std::string failed = direct ? "   2:280/2 " : "   2:280/1 ";
    EXPECT_NE(
        std::find(console.begin(), console.end(), failed + "? FATAL ERROR: Error writing message."),
        console.end())
        << outcome.console;
    // The failed file operation is named, when there was one.
    const Names log = ForwardLog(scratch);
    const auto fatal = std::find(log.begin(), log.end(), "? hh:mm:ss  Error writing message.");
    ASSERT_NE(fatal, log.end()) << outcome.console;
    if (direct) {
      EXPECT_EQ(fatal + 1, log.end());
    } else {
      ASSERT_EQ(fatal + 2, log.end());
      EXPECT_TRUE(fatal[1].starts_with("  hh:mm:ss  File: " + scratch.Path("missing/")))
          << fatal[1];
      EXPECT_TRUE(fatal[1].ends_with(" (No such file or directory)")) << fatal[1];
    }
    if (direct) {
      EXPECT_EQ(FilesIn(scratch.root / "out"),
                (Names{"01180001.flo", "01180001.out", "01180002.flo", "01180002.out"}));
      EXPECT_EQ(ReadFile(scratch.root / "out/01180002.out"), "not a packet");
    }
  }
}

// The real mailer sends what a forwarding run put into its outbound: the attached NodeDiff
// and the packets, to a node and to its point, over the loopback to a second mailer.
TEST(Forward, TheMailerSendsWhatTheRunPutIntoItsOutbound) {
  const std::optional<std::string> binkd = support::FindPeer("binkd");
  if (!binkd) {
    GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
  }
  Scratch scratch;
  WritePlainWeek(scratch);
  config::ConfigRecord record =
      ForwardConfig(scratch, true, {{"Node Ten", "10"}, {"Point Twelve", "10.12", 0x0002}});
  record.NetmailPath = scratch.Path("sender-out", true);
  record.MoveDiffPath = scratch.Path("moved", true);
  fs::create_directories(scratch.root / "moved");
  fs::create_directories(scratch.root / "sender-out");
  const std::string nodeDiff = ReadFile(scratch.root / "in/NODEDIFF.052");
  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;

  const support::MailerSession session = support::SendOutbound(*binkd, scratch.Path("", true));
  ASSERT_TRUE(session.listening) << session.transcript;
  ASSERT_EQ(session.exitCode, 0) << session.transcript;

  EXPECT_EQ(ReadFile(scratch.root / "node-in/NODEDIFF.052"), nodeDiff) << session.transcript;
  Names destinations;
  for (const std::string& name : FilesIn(scratch.root / "node-in")) {
    if (name.ends_with(".pkt")) {
      const auto packet = support::ReadPacket(ReadFile(scratch.root / "node-in" / name));
      ASSERT_TRUE(packet.has_value()) << name;
      ASSERT_EQ(packet->messages.size(), 1u);
      EXPECT_EQ(packet->messages[0].subject, scratch.Path("moved/NODEDIFF.052"));
      destinations.push_back(std::to_string(packet->destNode) + "." +
                             std::to_string(packet->destPoint));
    }
  }
  std::sort(destinations.begin(), destinations.end());
  EXPECT_EQ(destinations, (Names{"10.0", "10.12"})) << session.transcript;
  // Sent from the flow files: the mailer removed them and kept the attached file.
  EXPECT_FALSE(fs::exists(scratch.root / "sender-out/0118000A.flo"));
  EXPECT_FALSE(fs::exists(scratch.root / "sender-out/0118000a.pnt/0000000C.clo"));
  EXPECT_EQ(ReadFile(scratch.root / "moved/NODEDIFF.052"), nodeDiff);
}

// The real tosser tosses the packet a forwarding run wrote, as the node's mailer would hand it
// on, into its netmail area.
TEST(Forward, TheTosserTossesThePacketOfARun) {
  const std::optional<std::string> crashmail = support::FindPeer("crashmail");
  if (!crashmail) {
    GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  }
  Scratch scratch;
  WritePlainWeek(scratch);
  const RunOutcome outcome =
      RunDorvane(scratch, ForwardConfig(scratch, true, {{"Node Ten", "2:280/10", 0x0001}}));
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  const std::string root = scratch.Path("toss", true);
  WriteFile(root + "in/0a1b2c3d.pkt", ReadFile(scratch.root / "out/0118000A.out"));

  EXPECT_EQ(support::Toss(*crashmail, root), 0) << ReadFile(root + "peer.out");
  const Names tossed = FilesIn(root + "netmail");
  ASSERT_EQ(tossed.size(), 1u) << ReadFile(root + "crashmail.log");
  const support::StoredMessage m =
      support::ReadStoredMessage(ReadFile(root + "netmail/" + tossed[0])).value();
  EXPECT_EQ(m.fromUserName, "Test Sysop");
  EXPECT_EQ(m.toUserName, "Node Ten");
  EXPECT_EQ(m.subject, scratch.Path("in/NODEDIFF.052"));
  EXPECT_EQ(m.attribute & 0x0011, 0x0011);
  EXPECT_EQ(Address(m), "2:280/10.0");
  EXPECT_NE(m.text.find("The NodeDiff of this week."), std::string::npos) << m.text;
}

}  // namespace
}  // namespace e2e
