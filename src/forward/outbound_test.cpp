// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/outbound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "forward/busy.h"
#include "forward/forward_test_support.h"
#include "platform/iocodes.h"

namespace forward {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr FidoAddress kOwner{2, 280, 5, 0};
const std::string kTerminator(2, '\0');

// The packed message as FTS-0001 type 2 lays it out: seven words (type 2, origNode, destNode,
// origNet, destNet, attribute, cost), the 20-byte date, then to, from, subject and text, each
// ended by a NUL.
std::string PackedMessage(const FidoAddress& orig, const FidoAddress& dest, std::uint16_t attribute,
                          const std::string& to, const std::string& from,
                          const std::string& subject, const std::string& text) {
  return Word(2) + Word(orig.node) + Word(dest.node) + Word(orig.net) + Word(dest.net) +
         Word(attribute) + Word(0) + "05 Mar 96  09:07:03" + std::string(1, '\0') + to +
         std::string(1, '\0') + from + std::string(1, '\0') + subject + std::string(1, '\0') +
         text + std::string(1, '\0');
}

class OutboundTest : public ForwardTest {
 protected:
  void SetUp() override {
    ForwardTest::SetUp();
    fs::create_directory(At("out"));
  }
  int Write(NetmailMessage& message, const std::string& outbound = "out/") {
    return WriteOutbound(message, At(outbound), kOwner, "Dorvane 1.02ba/2");
  }
};

TEST_F(OutboundTest, NamesFollowTheDestinationAndTheFlavour) {
  struct Case {
    FidoAddress dest;
    std::uint32_t attribute;
    Names files;
  };
  const Case cases[] = {
      {{2, 280, 10, 0}, 0x0010, {"0118000A.flo", "0118000A.out"}},
      {{2, 280, 10, 0}, 0x0012, {"0118000A.clo", "0118000A.cut"}},
      {{2, 280, 10, 0}, 0x0210, {"0118000A.hlo", "0118000A.hut"}},
      {{2, 280, 10, 0}, 0x0212, {"0118000A.hlo", "0118000A.hut"}},
      {{2, 280, 10, 0}, 0x0001, {"0118000A.out"}},  // no file attached: no flow file
      {{3, 280, 10, 0}, 0x0010, {"0118000A.flo", "0118000A.out"}},
      {{2, 65535, 171, 0}, 0x0010, {"FFFF00AB.flo", "FFFF00AB.out"}},
      {{2, 280, 10, 12},
       0x0010,
       {"0118000a.pnt/", "0118000a.pnt/0000000C.flo", "0118000a.pnt/0000000C.out"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(At("out"));
    fs::create_directory(At("out"));
    NetmailMessage message = Message("Body");
    message.dest = c.dest;
    message.attribute = c.attribute;
    EXPECT_EQ(Write(message), platform::kIoOk);
    EXPECT_EQ(Listing("out"), c.files)
        << c.dest.net << "/" << c.dest.node << "." << c.dest.point << " attribute " << c.attribute;
  }
}

// The mailer finds an existing point directory, flow file or packet in any case, so one that
// is there is used, not a second one beside it.
TEST_F(OutboundTest, ExistingPointDirectoryFlowFileAndPacketAreUsedInAnyCase) {
  fs::create_directory(At("out/0118000A.PNT"));
  MakeFile("out/0118000A.PNT/0000000c.FLO", "/old/file\r\n");
  MakeFile("out/0118000A.PNT/0000000C.OUT", std::string(58, '\0') + kTerminator);
  NetmailMessage message = Message("Body");
  message.dest = {2, 280, 10, 12};
  ASSERT_EQ(Write(message), platform::kIoOk);
  EXPECT_EQ(Listing("out"),
            (Names{"0118000A.PNT/", "0118000A.PNT/0000000C.OUT", "0118000A.PNT/0000000c.FLO"}));
  EXPECT_EQ(Contents("out/0118000A.PNT/0000000c.FLO"), "/old/file\r\n/fido/in/NODEDIFF.A52\r\n");
  EXPECT_GT(Contents("out/0118000A.PNT/0000000C.OUT").size(), 60u);
}

TEST_F(OutboundTest, FlowEntryStartsOnALineOfItsOwn) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "/fido/in/NODEDIFF.A52\r\n"},   {"", "/fido/in/NODEDIFF.A52\r\n"},
      {"/a\r\n", "/a\r\n/fido/in/NODEDIFF.A52\r\n"}, {"/a\n", "/a\n/fido/in/NODEDIFF.A52\r\n"},
      {"/a", "/a\r\n/fido/in/NODEDIFF.A52\r\n"},     {"/a\r", "/a\r\r\n/fido/in/NODEDIFF.A52\r\n"},
  };
  for (const auto& [existing, expected] : cases) {
    fs::remove_all(At("out"));
    fs::create_directory(At("out"));
    if (existing) {
      MakeFile("out/00000000.flo", *existing);
    }
    NetmailMessage message = Message("");
    message.dest = {2, 0, 0, 0};
    ASSERT_EQ(Write(message), platform::kIoOk);
    EXPECT_EQ(Listing("out"), Names{"00000000.flo"});
    EXPECT_EQ(Contents("out/00000000.flo"), expected) << existing.value_or("(none)");
  }
}

TEST_F(OutboundTest, NewPacketIsHeaderMessageAndTerminator) {
  platform::SetClockForTest(platform::DateTime{2026, 12, 20, 0, 13, 45, 30, 50});
  NetmailMessage message = Message("\x01MSGID: 1:1/1 1\rNew list.\r\n");
  message.dateTime = "05 Mar 96  09:07:03";
  message.dest = {3, 633, 260, 1};
  message.toName = std::string(36, 'T');  // FTS-0001 allows 35 characters
  message.fromName = std::string(36, 'F');
  message.subject = std::string(72, 's');  // and 71 here
  message.attribute = 0x0013;
  ASSERT_EQ(Write(message), platform::kIoOk);

  const std::string header =
      // origNode, destNode, year, month (0 = January), day, hour, minute, second, baud, type
      Word(5) + Word(260) + Word(2026) + Word(11) + Word(20) + Word(13) + Word(45) + Word(30) +
      Word(0) + Word(2) +
      // origNet, destNet, product code low, revision major, password
      Word(280) + Word(633) + "\xFF\x01" + std::string(8, '\0') +
      // origZone, destZone, auxNet, capability copy, product code high, revision minor
      Word(2) + Word(3) + Word(0) + Word(0) + "\xFF\x02" +
      // capability word, origZone, destZone, origPoint, destPoint, product data
      Word(0) + Word(2) + Word(3) + Word(0) + Word(1) + std::string(4, '\0');
  ASSERT_EQ(header.size(), 58u);
  const std::string text =
      "\x01INTL 3:633/260 2:280/5\r\x01TOPT 1\r\x01MSGID: 2:280/5 0D2D1E32\r"
      "\x01PID: Dorvane 1.02ba/2\rNew list.\r\n";
  EXPECT_EQ(Contents("out/02790104.pnt/00000001.cut"),
            header +
                PackedMessage(kOwner, {3, 633, 260, 1}, 0x0013, std::string(35, 'T'),
                              std::string(35, 'F'), std::string(71, 's'), text) +
                kTerminator);
}

TEST_F(OutboundTest, AppendingKeepsExactlyOneTerminator) {
  // A packet without messages ends in its header's last NUL and the terminator.
  const std::string empty = std::string(50, 'h') + std::string(8, '\0') + kTerminator;
  MakeFile("out/00000000.out", empty);
  const std::string controls =
      "\x01INTL 2:0/0 2:280/5\r\x01MSGID: 2:280/5 09070332\r\x01PID: Dorvane 1.02ba/2\r";
  std::string expected = std::string(50, 'h') + std::string(8, '\0');
  for (const std::string body : {"First", "Second"}) {
    NetmailMessage message = Message(body);
    message.dest = {2, 0, 0, 0};
    message.attribute = 0;
    ASSERT_EQ(Write(message), platform::kIoOk);
    expected += PackedMessage(kOwner, {2, 0, 0, 0}, 0, "Node One", "Sysop Five",
                              "/fido/in/NODEDIFF.A52", controls + body);
    EXPECT_EQ(Contents("out/00000000.out"), expected + kTerminator) << body;
  }
}

TEST_F(OutboundTest, APacketThatDoesNotEndAsAPacketIsLeftAsItWas) {
  const std::pair<std::string, int> cases[] = {
      {std::string(60, '\0') + "x", kIoBadPacket},
      {std::string(60, '\0') + "x" + kTerminator, kIoBadPacket},
      {std::string(58, 'h') + kTerminator, kIoBadPacket},
      {std::string(57, '\0'), platform::kIoDiskRead},
      {"", platform::kIoDiskRead},
  };
  for (const auto& [packet, code] : cases) {
    fs::remove_all(At("out"));
    fs::create_directory(At("out"));
    MakeFile("out/00000000.OUT", packet);
    NetmailMessage message = Message("Body");
    message.dest = {2, 0, 0, 0};
    EXPECT_EQ(Write(message), code) << packet.size();
    EXPECT_EQ(Contents("out/00000000.OUT"), packet);
    // The flow file is done before the packet is looked at, and keeps its entry.
    EXPECT_EQ(Listing("out"), (Names{"00000000.OUT", "00000000.flo"}));
  }
}

TEST_F(OutboundTest, AMessageWithoutBodyGoesThroughTheFlowFileAlone) {
  const std::string packet = std::string(58, '\0') + kTerminator;
  for (const std::string text : {"", "\x01PID: template of control lines only"}) {
    fs::remove_all(At("out"));
    fs::create_directory(At("out"));
    MakeFile("out/00000000.out", packet);
    NetmailMessage message = Message(text);
    message.dest = {2, 0, 0, 0};
    ASSERT_EQ(Write(message), platform::kIoOk);
    EXPECT_EQ(Listing("out"), (Names{"00000000.flo", "00000000.out"}));
    EXPECT_EQ(Contents("out/00000000.out"), packet);
  }
}

TEST_F(OutboundTest, AMissingOutboundIsAPathNotFound) {
  NetmailMessage message = Message("Body");
  EXPECT_EQ(Write(message, "missing/"), platform::kIoPathNotFound);
  message.dest.point = 3;  // the point directory cannot be made either
  EXPECT_EQ(Write(message, "missing/"), platform::kIoPathNotFound);
  EXPECT_EQ(Listing(), Names{"out/"});
}

// A full disk stands for every failed write: a file that held data is byte for byte as it was
// and a new file does not appear. An existing empty flow file (a poll request) stays, empty.
TEST_F(OutboundTest, AFailedWriteLeavesEveryFileAsItWas) {
  if (!MountSmallDisk("full")) {
    GTEST_SKIP() << mountProblem_;
  }
  struct Case {
    std::string file;
    std::optional<std::string> before;
    std::uint32_t attribute;
  };
  // Sizes of whole blocks, so that any growth needs a block the disk no longer has.
  const std::string packet =
      std::string(58, '\0') + std::string(4096 - 61, 'm') + '\0' + kTerminator;
  const Case cases[] = {
      {"00000000.flo", std::string(4095, 'f') + "\n", 0x0010},
      {"00000000.flo", "", 0x0010},
      {"00000000.flo", std::nullopt, 0x0010},
      {"00000000.out", packet, 0x0000},
      {"00000000.out", std::nullopt, 0x0000},
  };
  for (const Case& c : cases) {
    for (const fs::directory_entry& entry : fs::directory_iterator(At("full"))) {
      fs::remove_all(entry.path());
    }
    if (c.before) {
      MakeFile("full/" + c.file, *c.before);
    }
    FillDisk("full");
    NetmailMessage message = Message(std::string(5000, 'b'));
    message.dest = {2, 0, 0, 0};
    message.attribute = c.attribute;
    EXPECT_EQ(Write(message, "full/"), platform::kIoDiskWrite) << c.file;
    Names expected{"filler"};
    if (c.before) {
      expected.insert(expected.begin(), c.file);
      EXPECT_EQ(Contents("full/" + c.file), *c.before) << c.file;
    }
    EXPECT_EQ(Listing("full"), expected) << c.file;
  }
}

// The mailer names a destination's busy flag in lower case beside its flow file: while it holds
// the flag, nothing of the destination changes, and a write that waited in vain fails.
TEST_F(OutboundTest, ADestinationInASessionIsLeftAlone) {
  struct Case {
    FidoAddress dest;
    std::string flag, flow;
  };
  const Case cases[] = {
      {{2, 280, 10, 0}, "out/0118000a.bsy", "out/0118000A.flo"},
      {{2, 280, 10, 12}, "out/0118000a.pnt/0000000c.bsy", "out/0118000a.pnt/0000000C.flo"},
  };
  for (const Case& c : cases) {
    fs::remove_all(At("out"));
    fs::create_directories(At("out/0118000a.pnt"));
    MakeFile(c.flag, "mailer\r\n");
    MakeFile(c.flow, "/old\r\n");
    NetmailMessage message = Message("Body");
    message.dest = c.dest;
    EXPECT_EQ(WriteOutbound(message, At("out/"), kOwner, "Dorvane 1.02ba/2", 300ms),
              platform::kIoAccessDenied);
    EXPECT_EQ(Contents(c.flow), "/old\r\n");
    EXPECT_EQ(Listing("out").size(), 3u) << c.flag;  // the point directory, the flag, the flow

    fs::remove(At(c.flag));
    EXPECT_EQ(WriteOutbound(message, At("out/"), kOwner, "Dorvane 1.02ba/2", 300ms),
              platform::kIoOk);
    EXPECT_EQ(Contents(c.flow), "/old\r\n/fido/in/NODEDIFF.A52\r\n");
    EXPECT_FALSE(Exists(c.flag));
  }
}

// A write tells, under the destination's flag, what it is about to add and how long the files
// were, and again once it has added it; what it told finds the flow line and the message on
// disk only when they are there, also beside a line the same file had already (a second entry
// to the node). A resumed write whose flow line is there adds only the message.
TEST_F(OutboundTest, TheWriteToldIsFoundOnDiskOnlyOnceWritten) {
  MakeFile("out/0118000A.flo", "/fido/in/NODEDIFF.A52\r\n");
  NetmailMessage message = Message("Body");
  message.dest = {2, 280, 10, 0};
  state::PendingWrite told;
  bool flagHeld = false;
  OutboundWrite how{[&](const state::PendingWrite& write) {
                      told = write;
                      flagHeld = Exists("out/0118000a.bsy");
                      return platform::kIoDiskWrite;
                    },
                    {},
                    false};
  EXPECT_EQ(WriteOutbound(message, At("out/"), kOwner, "Dorvane 1.02ba/2", kBusyWait, how),
            platform::kIoDiskWrite);
  EXPECT_TRUE(flagHeld);
  EXPECT_EQ(told.flowFile, At("out/0118000A.flo"));
  EXPECT_EQ(told.flowLine, "/fido/in/NODEDIFF.A52");
  EXPECT_EQ(told.flowStart, 23);
  EXPECT_EQ(told.packet, At("out/0118000A.out"));
  EXPECT_EQ(told.packetStart, -1);
  EXPECT_EQ(told.msgId, "2:280/5 09070332");
  EXPECT_EQ(Listing("out"), (Names{"0118000A.flo"}));
  EXPECT_FALSE(IsFlowLineWritten(told));
  EXPECT_FALSE(IsPacketWritten(told));

  bool foundWhenTold = false;
  how.beforeWriting = [&](const state::PendingWrite& write) {
    told = write;
    return platform::kIoOk;
  };
  how.afterWriting = [&] {
    foundWhenTold = IsFlowLineWritten(told) && IsPacketWritten(told) && Exists("out/0118000a.bsy");
    return platform::kIoOk;
  };
  message = Message("Body");
  message.dest = {2, 280, 10, 0};
  EXPECT_EQ(WriteOutbound(message, At("out/"), kOwner, "Dorvane 1.02ba/2", kBusyWait, how),
            platform::kIoOk);
  EXPECT_TRUE(foundWhenTold);

  const OutboundWrite resumed{{}, {}, true};
  message = Message("Body");
  message.dest = {2, 280, 10, 0};
  EXPECT_EQ(WriteOutbound(message, At("out/"), kOwner, "Dorvane 1.02ba/2", kBusyWait, resumed),
            platform::kIoOk);
  EXPECT_EQ(Contents("out/0118000A.flo"), "/fido/in/NODEDIFF.A52\r\n/fido/in/NODEDIFF.A52\r\n");
  EXPECT_EQ(support::ReadPacket(Contents("out/0118000A.out")).value().messages.size(), 2u);
}

// A busy flag of this program is a killed run's and goes; the mailer's stays.
TEST_F(OutboundTest, OnlyThisProgramsLeftoverBusyFlagIsErased) {
  const std::string flag = DestinationBusyFlag({2, 280, 10, 12}, At("out/"));
  EXPECT_EQ(flag, At("out/0118000a.pnt/0000000c.bsy"));
  EXPECT_EQ(Listing("out"), Names{}) << "no point directory is made for the name";
  fs::create_directory(At("out/0118000a.pnt"));
  MakeFile("out/0118000a.pnt/0000000c.bsy", "binkd\r\n");
  EXPECT_FALSE(EraseLeftoverBusyFlag(flag, "Dorvane "));
  MakeFile("out/0118000a.pnt/0000000c.bsy", "Dorvane 1.02ba/2\r\n");
  EXPECT_TRUE(EraseLeftoverBusyFlag(flag, "Dorvane "));
  EXPECT_FALSE(Exists("out/0118000a.pnt/0000000c.bsy"));
}

}  // namespace
}  // namespace forward
