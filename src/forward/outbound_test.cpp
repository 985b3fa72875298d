// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/outbound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <string>

#include "forward/busy.h"
#include "forward/forward_test_support.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"

namespace forward {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr FidoAddress kOwner{2, 280, 5, 0};
const std::string kTerminator(2, '\0');
// The 58-byte header of a type-2 packet as far as a reader checks it: the type word at 18.
const std::string kHeader = std::string(18, '\0') + Word(2) + std::string(38, '\0');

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

// The system's own zone (2) is the outbound itself; another zone has its directory beside it,
// named with the zone in (at least) three lower-case hexadecimal digits.
TEST_F(OutboundTest, NamesFollowTheDestinationAndTheFlavour) {
  struct Case {
    FidoAddress dest;
    std::uint32_t attribute;
    Names files;
  };
  const Case cases[] = {
      {{2, 280, 10, 0}, 0x0010, {"out/", "out/0118000A.flo", "out/0118000A.out"}},
      {{2, 280, 10, 0}, 0x0012, {"out/", "out/0118000A.clo", "out/0118000A.cut"}},
      {{2, 280, 10, 0}, 0x0210, {"out/", "out/0118000A.hlo", "out/0118000A.hut"}},
      {{2, 280, 10, 0}, 0x0212, {"out/", "out/0118000A.hlo", "out/0118000A.hut"}},
      {{2, 280, 10, 0}, 0x0001, {"out/", "out/0118000A.out"}},  // no file attached: no flow file
      {{2, 65535, 171, 0}, 0x0010, {"out/", "out/FFFF00AB.flo", "out/FFFF00AB.out"}},
      {{2, 280, 10, 12},
       0x0010,
       {"out/", "out/0118000a.pnt/", "out/0118000a.pnt/0000000C.flo",
        "out/0118000a.pnt/0000000C.out"}},
      {{3, 280, 10, 0},
       0x0010,
       {"out.003/", "out.003/0118000A.flo", "out.003/0118000A.out", "out/"}},
      {{1337, 3, 999, 0},
       0x0012,
       {"out.539/", "out.539/000303E7.clo", "out.539/000303E7.cut", "out/"}},
      {{65535, 1, 1, 4},
       0x0010,
       {"out.ffff/", "out.ffff/00010001.pnt/", "out.ffff/00010001.pnt/00000004.flo",
        "out.ffff/00010001.pnt/00000004.out", "out/"}},
      {{0, 280, 10, 0}, 0x0010, {"out/", "out/0118000A.flo", "out/0118000A.out"}},
  };
  for (const Case& c : cases) {
    for (const fs::directory_entry& entry : fs::directory_iterator(At(""))) {
      fs::remove_all(entry.path());
    }
    fs::create_directory(At("out"));
    NetmailMessage message = Message("Body");
    message.dest = c.dest;
    message.attribute = c.attribute;
    EXPECT_EQ(Write(message), platform::kIoOk);
    EXPECT_EQ(Listing(), c.files) << c.dest.zone << ":" << c.dest.net << "/" << c.dest.node << "."
                                  << c.dest.point << " attribute " << c.attribute;
  }
}

// A zone directory that exists is used whatever the case of its name, as a point directory is;
// the busy flag of a destination there lies beside its files.
TEST_F(OutboundTest, AnExistingZoneDirectoryIsUsedInAnyCase) {
  fs::create_directory(At("OUT.539"));
  NetmailMessage message = Message("Body");
  message.dest = {1337, 3, 999, 0};
  ASSERT_EQ(Write(message), platform::kIoOk);
  EXPECT_EQ(Listing(), (Names{"OUT.539/", "OUT.539/000303E7.flo", "OUT.539/000303E7.out", "out/"}));
  EXPECT_EQ(DestinationBusyFlag({1337, 3, 999, 0}, At("out/"), 2), At("OUT.539/000303e7.bsy"));
  EXPECT_EQ(DestinationBusyFlag({2, 3, 999, 0}, At("out/"), 2), At("out/000303e7.bsy"));
}

// The directories a write makes for a destination, and only those, are the outbound's own: the
// run that finishes a killed one looks for its leftovers there.
TEST_F(OutboundTest, TheDirectoriesOfTheOutboundAreKnownByTheirNames) {
  const std::pair<std::string, bool> cases[] = {
      {"/o/out/0118000a.pnt/", true}, {"/o/out.539/", true},    {"/o/out.539/0118000a.pnt/", true},
      {"/o/OUT.FFFF/", false},        {"/o/out.ffff/", true},   {"/o/out/", false},
      {"/o/out/../", false},          {"/o/out.53/", false},    {"/o/out.xyz/", false},
      {"/o/out.539/a/b/", false},     {"/o/outer.539/", false}, {"/o/out/a/b/", false},
  };
  for (const auto& [directory, inside] : cases) {
    EXPECT_EQ(IsOutboundSubdirectory(directory, "/o/out/"), inside) << directory;
  }
}

// The mailer finds an existing point directory, flow file or packet in any case, so one that
// is there is used, not a second one beside it.
TEST_F(OutboundTest, ExistingPointDirectoryFlowFileAndPacketAreUsedInAnyCase) {
  fs::create_directory(At("out/0118000A.PNT"));
  MakeFile("out/0118000A.PNT/0000000c.FLO", "/old/file\r\n");
  MakeFile("out/0118000A.PNT/0000000C.OUT", kHeader + kTerminator);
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
  EXPECT_EQ(Contents("out.003/02790104.pnt/00000001.cut"),
            header +
                PackedMessage(kOwner, {3, 633, 260, 1}, 0x0013, std::string(35, 'T'),
                              std::string(35, 'F'), std::string(71, 's'), text) +
                kTerminator);
}

TEST_F(OutboundTest, AppendingKeepsExactlyOneTerminator) {
  // A packet without messages ends in its header's last NUL and the terminator.
  const std::string empty = kHeader + kTerminator;
  MakeFile("out/00000000.out", empty);
  const std::string controls =
      "\x01INTL 2:0/0 2:280/5\r\x01MSGID: 2:280/5 09070332\r\x01PID: Dorvane 1.02ba/2\r";
  std::string expected = kHeader;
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

// A packet must begin as a type-2 packet begins and end as one ends; one of zeros does neither.
TEST_F(OutboundTest, APacketThatIsNoType2PacketIsLeftAsItWas) {
  const std::pair<std::string, int> cases[] = {
      {kHeader + "xx" + "x", kIoBadPacket},
      {kHeader + "x" + kTerminator, kIoBadPacket},
      {std::string(58, 'h') + kTerminator, kIoBadPacket},
      {std::string(4096, '\0'), kIoBadPacket},
      {std::string(18, '\0') + Word(0x0200) + std::string(40, '\0'), kIoBadPacket},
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
  const std::string packet = kHeader + kTerminator;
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
  const std::string packet = kHeader + std::string(4096 - 61, 'm') + '\0' + kTerminator;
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
  WriteIntent told;
  bool flagHeld = false;
  OutboundWrite how{[&](const WriteIntent& write) {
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
  // What another program added meanwhile is not the write: a line of its own, a packet of its own.
  MakeFile("out/0118000A.flo", "/fido/in/NODEDIFF.A52\r\n/other/file\r\n");
  MakeFile("out/0118000A.out", "another program's packet");
  EXPECT_FALSE(IsFlowLineWritten(told));
  EXPECT_FALSE(IsPacketWritten(told));
  MakeFile("out/0118000A.flo", "/fido/in/NODEDIFF.A52\r\n");
  fs::remove(At("out/0118000A.out"));

  bool foundWhenTold = false;
  how.beforeWriting = [&](const WriteIntent& write) {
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

// A point or zone directory that is a link, or a file, sends nothing anywhere: the write fails
// before the busy flag, and the link's target and the outbound stay as they were.
TEST_F(OutboundTest, APointOrZoneDirectoryThatIsNoDirectoryTakesNothing) {
  struct Case {
    FidoAddress dest;
    std::string name;  // in the scratch directory
    bool link;
  };
  const Case cases[] = {
      {{2, 280, 10, 12}, "out/0118000a.pnt", true},  {{2, 280, 10, 12}, "out/0118000A.PNT", true},
      {{2, 280, 10, 12}, "out/0118000a.pnt", false}, {{1337, 280, 10, 0}, "out.539", true},
      {{1337, 280, 10, 12}, "out.539", true},
  };
  for (const Case& c : cases) {
    for (const fs::directory_entry& entry : fs::directory_iterator(At(""))) {
      fs::remove_all(entry.path());
    }
    fs::create_directories(At("out"));
    fs::create_directories(At("elsewhere"));
    MakeFile("elsewhere/0000000C.flo", "/theirs\r\n");
    if (c.link) {
      fs::create_directory_symlink(At("elsewhere"), At(c.name));
    } else {
      MakeFile(c.name, "a file");
    }
    const Names before = Listing();
    NetmailMessage message = Message("Body");
    message.dest = c.dest;
    EXPECT_EQ(Write(message), platform::kIoPathNotFound) << c.name;
    EXPECT_EQ(platform::LastIoFailure().path, At(c.name)) << c.name;
    EXPECT_EQ(Listing(), before) << c.name;
    EXPECT_EQ(Contents("elsewhere/0000000C.flo"), "/theirs\r\n");
  }
}

// An existing packet is copied a block at a time: one larger than memory is never read whole,
// one beyond what a packet can be is refused untouched, and the busy flag goes either way.
TEST_F(OutboundTest, AHugePacketIsRefusedAndALargeOneCopiedInBlocks) {
  {
    const int fd = ::open(At("out/0118000A.out").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, kHeader.data(), kHeader.size(), 0), 58);
    ASSERT_EQ(::ftruncate(fd, std::int64_t{1} << 40), 0);  // sparse: a terabyte of zeros
    ::close(fd);
  }
  NetmailMessage message = Message("Body");
  message.dest = {2, 280, 10, 0};
  EXPECT_EQ(Write(message), kIoBadPacket);
  EXPECT_EQ(fs::file_size(At("out/0118000A.out")), std::uintmax_t{1} << 40);
  EXPECT_EQ(Listing("out"), (Names{"0118000A.flo", "0118000A.out"}));

  // Across several blocks, with the MSGID of the message found past the old end.
  const std::string large = kHeader + std::string(300'000, 'm') + '\0' + kTerminator;
  MakeFile("out/0118000A.out", large);
  WriteIntent told;
  const OutboundWrite how{[&](const WriteIntent& write) {
                            told = write;
                            return platform::kIoOk;
                          },
                          {},
                          true};
  message = Message("Body");
  message.dest = {2, 280, 10, 0};
  ASSERT_EQ(WriteOutbound(message, At("out/"), kOwner, "Dorvane 1.02ba/2", kBusyWait, how),
            platform::kIoOk);
  const std::string after = Contents("out/0118000A.out");
  EXPECT_EQ(after.substr(0, large.size() - 2), large.substr(0, large.size() - 2));
  EXPECT_TRUE(after.ends_with("Body" + std::string(1, '\0') + kTerminator));
  EXPECT_TRUE(IsPacketWritten(told));
  told.msgId = "2:280/5 00000000";
  EXPECT_FALSE(IsPacketWritten(told));
  EXPECT_EQ(Listing("out"), (Names{"0118000A.flo", "0118000A.out"}));
}

// The flag goes on every way out of a write, an exception included.
TEST_F(OutboundTest, TheBusyFlagGoesWhenTheWriteThrows) {
  NetmailMessage message = Message("Body");
  message.dest = {2, 280, 10, 0};
  const OutboundWrite how{[](const WriteIntent&) -> int { throw std::bad_alloc(); }, {}, false};
  EXPECT_THROW(WriteOutbound(message, At("out/"), kOwner, "Dorvane 1.02ba/2", kBusyWait, how),
               std::bad_alloc);
  EXPECT_EQ(Listing("out"), Names{});
}

// Where the flags of a write lie: named without making anything, and found again among the
// directories of the outbound, which takes in no link and no directory of another kind.
TEST_F(OutboundTest, TheBusyFlagsOfWritesLieInTheDirectoriesOfTheOutbound) {
  EXPECT_EQ(DestinationBusyFlag({2, 280, 10, 12}, At("out/"), 2),
            At("out/0118000a.pnt/0000000c.bsy"));
  EXPECT_EQ(DestinationBusyFlag({1337, 3, 999, 0}, At("out/"), 2), At("out.539/000303e7.bsy"));
  EXPECT_EQ(Listing("out"), Names{}) << "no directory is made for a name";
  for (const char* directory :
       {"out/0118000a.pnt", "out/other", "OUT.539/0003000F.PNT", "out.12", "out.xyz", "else"}) {
    fs::create_directories(At(directory));
  }
  fs::create_directory_symlink(At("else"), At("out/0118000b.pnt"));
  fs::create_directory_symlink(At("else"), At("out.540"));
  EXPECT_EQ(OutboundDirectories(At("out/")), (Names{At("out/"), At("out/0118000a.pnt/"),
                                                    At("out.539/"), At("out.539/0003000F.PNT/")}));
}

}  // namespace
}  // namespace forward
