// SPDX-License-Identifier: GPL-2.0-or-later
// What other FidoNet software makes of what forwarding writes: the tosser tosses the packets,
// the mailer sends the files the flow files name and the packets beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "forward/forward_test_support.h"
#include "forward/outbound.h"
#include "platform/iocodes.h"
#include "support/files.h"
#include "support/peers.h"

namespace forward {
namespace {

namespace fs = std::filesystem;

// A directory_iterator yields entries in no fixed order, so the paths are sorted to give callers a
// stable result. The extension is compared with its dot and with case, ".pkt" for example, and a
// directory that is missing throws.
std::vector<fs::path> FilesIn(const fs::path& directory, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == extension) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class PeersTest : public ForwardTest {
 protected:
  // Writes the message as forwarding does, into the outbound `outbound`.
  void WriteToOutbound(NetmailMessage& message, const FidoAddress& owner,
                       const std::string& outbound = "out/") {
    message.orig = owner;
    // A failed ASSERT returns from this helper alone: the calling test goes on, already marked as
    // failed.
    ASSERT_EQ(WriteOutbound(message, At(outbound), owner, "Dorvane 1.02ba/2"), platform::kIoOk);
  }
};

TEST_F(PeersTest, TheTosserTossesThePacketIntoItsNetmailArea) {
  const std::optional<std::string> crashmail = support::FindPeer("crashmail");
  if (!crashmail) {
    GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  }
  struct Case {
    FidoAddress orig, dest;
    std::string fromName, toName, subject;
    std::uint16_t attribute;
    std::string packet;  // where WriteOutbound puts it
  };
  // The packet's name is the destination in hex: net 280 is 0118 and node 10 is 000A. A point's
  // packet lies in the node's .pnt directory under the point number, so point 12 becomes 0000000C.
  // Attribute 0x0012 goes with .cut here, and 0x0011 with .out.
  const Case cases[] = {
      {{2, 280, 5, 0},
       {2, 280, 10, 0},
       "Sysop Five",
       "Node Ten",
       "/fido/in/NODEDIFF.A52",
       0x0012,
       "out/0118000A.cut"},
      // Points on both sides, and names and a subject longer than the packet can carry.
      {{2, 280, 5, 3},
       {2, 280, 10, 12},
       std::string(36, 'F'),
       std::string(36, 'T'),
       "/" + std::string(71, 's'),
       0x0011,
       "out/0118000a.pnt/0000000C.out"},
  };
  for (const Case& c : cases) {
    // A message left in netmail by the case before would make two .msg files and break the count
    // of one below.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      fs::remove_all(entry.path());
    }
    fs::create_directories(At("out"));
    NetmailMessage message = Message("The NodeDiff of this week.\r\n");
    message.dest = c.dest;
    message.fromName = c.fromName;
    message.toName = c.toName;
    message.subject = c.subject;
    message.attribute = c.attribute;
    WriteToOutbound(message, c.orig);
    fs::create_directories(At("in"));
    // The outbound name ends in .cut or .out; on the receiving side the packet gets a .pkt name.
    fs::copy_file(At(c.packet), At("in/0a1b2c3d.pkt"));

    EXPECT_EQ(support::Toss(*crashmail, dir_), 0) << Contents("peer.out");
    // The exit code alone does not tell where the message went. One message in netmail and none in
    // bad show that the tosser accepted the packet.
    const std::vector<fs::path> tossed = FilesIn(At("netmail"), ".msg");
    ASSERT_EQ(tossed.size(), 1u) << Contents("peer.out") << Contents("crashmail.log");
    EXPECT_EQ(FilesIn(At("bad"), ".msg").size(), 0u);
    const StoredMessage m = ReadStoredMessage(support::ReadFile(tossed[0])).value();
    // Names come back with at most 35 characters and the subject with at most 71. The second case
    // is one over in each, 36 and 72; in the first case substr changes nothing.
    EXPECT_EQ(m.fromUserName, c.fromName.substr(0, 35));
    EXPECT_EQ(m.toUserName, c.toName.substr(0, 35));
    EXPECT_EQ(m.subject, c.subject.substr(0, 71));
    // Masked, so that the tosser may set further bits as long as those that were sent survive.
    EXPECT_EQ(m.attribute & c.attribute, c.attribute);
    EXPECT_EQ((FidoAddress{m.origZone, m.origNet, m.origNode, m.origPoint}), c.orig);
    EXPECT_EQ((FidoAddress{m.destZone, m.destNet, m.destNode, m.destPoint}), c.dest);
    EXPECT_NE(m.text.find("The NodeDiff of this week."), std::string::npos) << m.text;
  }
}

// One system sends to a node and to its point; the node's mailer answers for both.
TEST_F(PeersTest, TheMailerSendsTheAttachedFilesAndThePacketsOfANodeAndAPoint) {
  const std::optional<std::string> binkd = support::FindPeer("binkd");
  if (!binkd) {
    GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
  }
  MakeFile("files/NODEDIFF.A52", "the NodeDiff for the node");
  MakeFile("files/POINTDIFF.A52", "the NodeDiff for the point");
  fs::create_directories(At("sender-out"));
  NetmailMessage toNode = Message("For the node.\r\n");
  toNode.dest = {2, 280, 10, 0};
  toNode.subject = At("files/NODEDIFF.A52");
  // The mailer's outbound is the one forwarding writes.
  WriteToOutbound(toNode, {2, 280, 5, 0}, "sender-out/");
  NetmailMessage toPoint = Message("For the point.\r\n");
  toPoint.dest = {2, 280, 10, 12};
  toPoint.subject = At("files/POINTDIFF.A52");
  // With the crash bit this packet becomes a .cut while the node's stays an .out, so one session
  // has to handle both kinds.
  toPoint.attribute |= kAttributeCrash;
  WriteToOutbound(toPoint, {2, 280, 5, 0}, "sender-out/");
  // Both packets are read before the session, so the comparison does not depend on the mailer
  // leaving them in the outbound.
  const std::string nodePacket = Contents("sender-out/0118000A.out");
  const std::string pointPacket = Contents("sender-out/0118000a.pnt/0000000C.cut");

  const support::MailerSession session = support::SendOutbound(*binkd, dir_);
  // Checked before the exit code, which says nothing about the sending if the receiving side was
  // never up.
  ASSERT_TRUE(session.listening) << session.transcript;
  ASSERT_EQ(session.exitCode, 0) << session.transcript;

  EXPECT_EQ(Contents("node-in/NODEDIFF.A52"), "the NodeDiff for the node");
  EXPECT_EQ(Contents("node-in/POINTDIFF.A52"), "the NodeDiff for the point");
  std::vector<std::string> packets;
  // The packets are matched by content, since their names and order on arrival are not part of the
  // check. Comparing whole vectors also catches a packet that is lost or arrives twice.
  for (const fs::path& packet : FilesIn(At("node-in"), ".pkt")) {
    packets.push_back(support::ReadFile(packet));
  }
  std::sort(packets.begin(), packets.end());
  std::vector<std::string> expected{nodePacket, pointPacket};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(packets, expected) << session.transcript;
  // A flow-file entry without a prefix sends the file and keeps it.
  EXPECT_EQ(Contents("files/NODEDIFF.A52"), "the NodeDiff for the node");
  EXPECT_EQ(Contents("files/POINTDIFF.A52"), "the NodeDiff for the point");
}

}  // namespace
}  // namespace forward
