// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/netmail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "forward/forward_test_support.h"
#include "platform/clock.h"
#include "platform/iocodes.h"
#include "platform/memory.h"

namespace forward {
namespace {

namespace fs = std::filesystem;

using NetmailTest = ForwardTest;

// DateTime takes year, month, day, day of the week, hour, minute, second and hundredths. The cases
// pin the two spaces between date and time, the zero padding, and a year cut to two digits, so
// 2000 gives "00".
TEST_F(NetmailTest, StampDateWritesTheFidoNetDateTime) {
  const std::pair<platform::DateTime, std::string> cases[] = {
      {kTestClock, "05 Mar 96  09:07:03"},
      {{2000, 12, 31, 0, 23, 59, 59, 99}, "31 Dec 00  23:59:59"},
      {{2026, 1, 9, 5, 0, 0, 0, 0}, "09 Jan 26  00:00:00"},
  };
  for (const auto& [clock, expected] : cases) {
    platform::SetClockForTest(clock);
    NetmailMessage message = NewNetmailMessage(1024);
    StampDate(message);
    EXPECT_EQ(message.dateTime, expected);
  }
}

TEST_F(NetmailTest, StripControlLinesRemovesEveryControlLineAndNothingElse) {
  // A control line runs from its \x01 up to and including the next CR, even when it begins in
  // mid-line, and to the end of the text when no CR follows. A NUL ends the text before that: of
  // the last case's 11 bytes only the three ahead of it stay. The literals are split after \x01
  // where the next letter is a hexadecimal digit, which the escape would otherwise take in.
  const std::pair<std::string, std::string> cases[] = {
      {"\x01MSGID: 1:2/3 abcd\r\x01"
       "FLAGS DIR\rHello\r\nWorld\r\n",
       "Hello\r\nWorld\r\n"},
      {"Text\x01PID: x\rmore", "Textmore"},
      {"Body\r\n\x01Via 2:280/1", "Body\r\n"},
      {"\x01\r\x01\r\x01\r", ""},
      {"No control lines\n", "No control lines\n"},
      {std::string("Cut\0\x01KEPT?\r", 11), "Cut"},
  };
  for (const auto& [text, expected] : cases) {
    NetmailMessage message = Message(text);
    StripControlLines(message);
    EXPECT_EQ(message.text, expected);
  }
}

TEST_F(NetmailTest, CountBodyCharsLeavesOutControlLinesButNotTheirCr) {
  // The count is not the length of the stripped text. "Hi\x01x\rYo" counts H, i, CR, Y and o,
  // which is 5, while stripping leaves the 4 characters "HiYo". A control line without a CR adds
  // nothing, and counting stops at a NUL.
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"\x01MSGID: no end", 0},
      {"\x01MSGID: x\r", 1},
      {"Hi\x01x\rYo", 5},
      {"Plain text", 10},
      {std::string("ab\0cd", 5), 2},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(CountBodyChars(Message(text)), expected) << text;
  }
}

TEST_F(NetmailTest, AddControlLinesPutsTheProgramsLinesInFront) {
  // The MSGID serial is the time of day, two hexadecimal digits each for hour, minute, second and
  // hundredths: 13, 45, 30 and 50 give 0D, 2D, 1E and 32. The clock must therefore be fixed before
  // the lines are made.
  platform::SetClockForTest(platform::DateTime{1996, 3, 5, 2, 13, 45, 30, 50});
  struct Case {
    FidoAddress orig, dest;
    std::string productId;
    std::string expected;
    // This stands last so that a case can leave it out and take the plain ASCII default.
    std::string body = "Body\r\n";
  };
  // INTL names the destination before the origin, both without points. FMPT and TOPT appear only
  // for a point other than 0, PID only for a product id that is not empty, and CHRS only when the
  // body holds a byte from 0x80 up. The order of the lines is part of what is expected, since the
  // texts are compared whole.
  const Case cases[] = {
      {{2, 280, 5, 0},
       {2, 280, 1, 0},
       "Dorvane 1.02ba/2",
       "\x01INTL 2:280/1 2:280/5\r\x01MSGID: 2:280/5 0D2D1E32\r\x01PID: Dorvane 1.02ba/2\r"},
      // A text beyond ASCII names its character set.
      {{2, 280, 5, 0},
       {2, 280, 1, 0},
       "P",
       "\x01INTL 2:280/1 2:280/5\r\x01MSGID: 2:280/5 0D2D1E32\r\x01PID: P\r\x01"
       "CHRS: CP437 2\r",
       "Gr\x81\xE1"
       "e\r"},
      {{2, 280, 5, 0},
       {2, 280, 1, 0},
       "",
       "\x01INTL 2:280/1 2:280/5\r\x01MSGID: 2:280/5 0D2D1E32\r\x01"
       "CHRS: CP437 2\r",
       "\x7F\x80"},
      {{2, 280, 5, 3},
       {1, 104, 10, 12},
       "",
       "\x01INTL 1:104/10 2:280/5\r\x01"
       "FMPT 3\r\x01TOPT 12\r\x01MSGID: 2:280/5.3 0D2D1E32\r"},
      {{2, 280, 5, 0},
       {2, 280, 10, 65535},
       "P",
       "\x01INTL 2:280/10 2:280/5\r\x01TOPT 65535\r\x01MSGID: 2:280/5 0D2D1E32\r\x01PID: P\r"},
  };
  for (const Case& c : cases) {
    NetmailMessage message = Message(c.body);
    message.orig = c.orig;
    message.dest = c.dest;
    EXPECT_TRUE(AddControlLines(message, c.productId));
    EXPECT_EQ(message.text, c.expected + c.body);
  }
}

TEST_F(NetmailTest, AddControlLinesNeedsAWorkBufferOfAtLeast1024Bytes) {
  NetmailMessage message = Message("Body");
  // One byte short of the limit the call must fail and leave the text untouched, so that a caller
  // can still send the message without the lines. At exactly 1024 it succeeds.
  platform::SetLargestFreeBlockForTest(1023);
  EXPECT_FALSE(AddControlLines(message, "P"));
  EXPECT_EQ(message.text, "Body");
  platform::SetLargestFreeBlockForTest(1024);
  EXPECT_TRUE(AddControlLines(message, "P"));
  EXPECT_EQ(message.text.substr(0, 5), "\x01INTL");
}

TEST_F(NetmailTest, MessageNumberIsOneAboveTheHighestNumberedMsgFile) {
  struct Case {
    Names existing;
    std::string written;
  };
  // Only names that read as a number count, with the extension in any case. Leading zeros are
  // ignored, and "$1F" is read as hexadecimal 31, so the next is 32. The last case goes one past
  // the largest 32-bit signed value, so a number kept in 32 bits would overflow here.
  const Case cases[] = {
      {{}, "1.msg"},
      {{"1.msg", "7.msg", "readme.msg"}, "8.msg"},
      {{"0012.msg"}, "13.msg"},
      {{"5.MSG", "3.msg"}, "6.msg"},
      {{"$1F.msg", "-40.msg", "9.txt", " 4.msg"}, "32.msg"},
      {{"2147483647.msg"}, "2147483648.msg"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty directory, or the file written by the case before would raise
    // the next number.
    fs::remove_all(At("net"));
    fs::create_directory(At("net"));
    for (const std::string& name : c.existing) {
      MakeFile("net/" + name, "x");
    }
    NetmailMessage message = Message("Hi");
    ASSERT_EQ(WriteMsgFile(message, At("net/"), ""), platform::kIoOk);
    Names expected = c.existing;
    expected.push_back(c.written);
    // The new name was put at the end, but the comparison is by position, so both lists must be in
    // the same order. It is text order: "13.msg" comes before "2.msg".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing("net"), expected);
    // The files that were there must keep their content, which shows that the new message replaced
    // none of them.
    for (const std::string& name : c.existing) {
      EXPECT_EQ(Contents("net/" + name), "x");
    }
  }
}

// With the numbering kept, the directory is searched once: a message stored there afterwards by
// another program is not seen by the search, and its number is passed over on naming.
TEST_F(NetmailTest, KeptNumberingSearchesTheDirectoryOnce) {
  MakeFile("3.msg", "x");
  MessageNumbering numbering;
  NetmailMessage message = Message("Hi");
  // The numbering is still fresh, so this call does the search: it finds 3, stores the message as
  // 4 and leaves 4 in `highest`.
  ASSERT_EQ(WriteMsgFile(message, dir_, "", {}, &numbering), platform::kIoOk);
  EXPECT_EQ(numbering.highest, 4);
  fs::remove(At("3.msg"));  // a search now would give 5 again: the kept number gives 5 too
  MakeFile("40.msg", "x");  // a search would give 41
  MakeFile("5.msg", "another program's");
  message = Message("Hi");
  ASSERT_EQ(WriteMsgFile(message, dir_, "", {}, &numbering), platform::kIoOk);
  // `highest` holds the number the message was stored under, not the first one tried: 5 was taken,
  // so it moves on to 6.
  EXPECT_EQ(numbering.highest, 6);
  EXPECT_EQ(Listing(), (Names{"4.msg", "40.msg", "5.msg", "6.msg"}));
  EXPECT_EQ(Contents("5.msg"), "another program's");
}

// A name the search does not see as a message (a directory, a dangling link) stands for one a
// tosser wrote after the search: it is never replaced, the message takes the next number, and
// each number is told before it is tried.
TEST_F(NetmailTest, ANumberTakenMeanwhileMakesTheMessageTakeTheNext) {
  MakeFile("8.msg", "someone's message");
  fs::create_directory(At("9.msg"));
  // The link's target does not exist, so a check that follows links would call 10.msg free. The
  // name is taken all the same, and the write must go on to 11.
  fs::create_symlink(At("nowhere"), At("10.msg"));
  NetmailMessage message = Message("Hi");
  std::vector<std::int64_t> told;
  // The callback runs once for each number tried, before the file gets that name. Answering kIoOk
  // lets the write go on.
  ASSERT_EQ(WriteMsgFile(message, dir_, "",
                         [&](const WriteIntent& write) {
                           told.push_back(write.messageNumber);
                           EXPECT_EQ(write.message,
                                     At(std::to_string(write.messageNumber) + ".msg"));
                           return platform::kIoOk;
                         }),
            platform::kIoOk);
  EXPECT_EQ(told, (std::vector<std::int64_t>{9, 10, 11}));
  // The directory and the link are still there under their names, so neither was replaced on the
  // way to 11.
  EXPECT_EQ(Listing(), (Names{"10.msg", "11.msg", "8.msg", "9.msg/"}));
  EXPECT_EQ(Contents("8.msg"), "someone's message");
  EXPECT_EQ(ReadStoredMessage(Contents("11.msg")).value().text.substr(0, 5), "\x01INTL");
}

// What a write tells before it names its file is what finds the message on disk afterwards: its
// number and its MSGID. A write stopped by the one it tells leaves nothing, and another
// program's message under the number is not taken for it.
TEST_F(NetmailTest, TheMessageToldIsFoundOnDiskOnlyOnceStored) {
  MakeFile("3.msg", "someone's message");
  std::vector<WriteIntent> told;
  const auto tell = [&](int answer) {
    // `answer` is captured by copy because it is a parameter of `tell` and is gone by the time the
    // returned callback runs. `told` outlives both and is shared by reference.
    return [&, answer](const WriteIntent& write) {
      told.push_back(write);
      return answer;
    };
  };
  NetmailMessage message = Message("Hi");
  EXPECT_EQ(WriteMsgFile(message, dir_, "", tell(platform::kIoDiskWrite)), platform::kIoDiskWrite);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].messageNumber, 4);
  EXPECT_EQ(told[0].message, At("4.msg"));
  EXPECT_EQ(told[0].msgId, "2:280/5 09070332");
  EXPECT_EQ(Listing(), (Names{"3.msg"}));
  EXPECT_FALSE(IsMsgFileWritten(told[0]));
  // The 190 NUL bytes stand for the fixed header: 36 + 36 + 72 bytes of names and subject, 20 of
  // date and 13 words of 2 bytes. The text behind it differs from the told MSGID only in the last
  // byte of the serial, 3F against 32, so neither the file's presence nor its number is enough for
  // a match.
  MakeFile("4.msg", std::string(190, '\0') + "\x01MSGID: 2:280/5 0907033F\r" + '\0');
  EXPECT_FALSE(IsMsgFileWritten(told[0]));

  // With the other file gone the highest number is 3 again, so the second write gets 4 as well.
  fs::remove(At("4.msg"));
  told.clear();
  message = Message("Hi");
  EXPECT_EQ(WriteMsgFile(message, dir_, "", tell(platform::kIoOk)), platform::kIoOk);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(IsMsgFileWritten(told[0]));
  // The write puts its control lines into the caller's message too, so the MSGID can be read from
  // it afterwards.
  EXPECT_EQ(MsgIdOf(message), told[0].msgId);
}

TEST_F(NetmailTest, StoredMessageHasTheFidoNetHeaderByteForByte) {
  // The MSGID already in the text must not survive: the expected bytes hold only the one made for
  // this write.
  NetmailMessage message = Message(std::string("\x01MSGID: 9:9/9 1\rLine\r\n"));
  message.fromName = std::string(36, 'F');  // fills its field: no NUL
  message.toName = "To";
  message.subject = std::string(72, 's');
  message.orig = {2, 280, 5, 3};
  // The values have differing high and low bytes, so swapped bytes or exchanged fields would show.
  // INTL gives the same numbers in decimal: 0x1234 is 4660, 0xABCD is 43981 and 0x0102 is 258.
  message.dest = {0x1234, 0xABCD, 0x0102, 0xFFFF};
  message.attribute = kAttributeFileAttached | kAttributeCrash;
  ASSERT_EQ(WriteMsgFile(message, dir_, "PID"), platform::kIoOk);

  const std::string expected =
      std::string(36, 'F') + "To" + std::string(34, '\0') + std::string(72, 's') +
      "05 Mar 96  09:07:03" + std::string(1, '\0') +
      // timesRead, destNode, origNode, cost, origNet, destNet, destZone, origZone, destPoint,
      // origPoint, replyTo, attribute, nextReply
      Word(0) + Word(0x0102) + Word(5) + Word(0) + Word(280) + Word(0xABCD) + Word(0x1234) +
      Word(2) + Word(0xFFFF) + Word(3) + Word(0) + Word(0x0012) + Word(0) +
      "\x01INTL 4660:43981/258 2:280/5\r\x01"
      "FMPT 3\r\x01TOPT 65535\r\x01MSGID: 2:280/5.3 09070332\r\x01PID: PID\r"
      "Line\r\n" +
      std::string(1, '\0');
  EXPECT_EQ(Contents("1.msg"), expected);
}

TEST_F(NetmailTest, StoredMessageReadsBackFieldForField) {
  NetmailMessage message = Message("Please find the NodeDiff attached.\r\n");
  message.orig = {2, 280, 5, 7};
  message.dest = {3, 633, 260, 1};
  message.attribute = 0x0213;  // private, crash, file attached, hold
  ASSERT_EQ(WriteMsgFile(message, dir_, "Dorvane 1.02ba/2"), platform::kIoOk);

  const StoredMessage m = ReadStoredMessage(Contents("1.msg")).value();
  EXPECT_EQ(m.fromUserName, "Sysop Five");
  EXPECT_EQ(m.toUserName, "Node One");
  EXPECT_EQ(m.subject, "/fido/in/NODEDIFF.A52");
  EXPECT_EQ(m.dateTime, "05 Mar 96  09:07:03");
  EXPECT_EQ(m.timesRead, 0);
  EXPECT_EQ(m.cost, 0);
  EXPECT_EQ(m.replyTo, 0);
  EXPECT_EQ(m.nextReply, 0);
  // The header stores the parts of an address in separate places. Gathering them into one
  // FidoAddress checks that each part came back in its own field.
  EXPECT_EQ((FidoAddress{m.origZone, m.origNet, m.origNode, m.origPoint}),
            (FidoAddress{2, 280, 5, 7}));
  EXPECT_EQ((FidoAddress{m.destZone, m.destNet, m.destNode, m.destPoint}),
            (FidoAddress{3, 633, 260, 1}));
  EXPECT_EQ(m.attribute, 0x0213);
  EXPECT_EQ(m.text,
            "\x01INTL 3:633/260 2:280/5\r\x01"
            "FMPT 7\r\x01TOPT 1\r\x01MSGID: 2:280/5.7 09070332\r\x01PID: Dorvane 1.02ba/2\r"
            "Please find the NodeDiff attached.\r\n");
  EXPECT_TRUE(m.textTerminated);
}

TEST_F(NetmailTest, WithoutWorkBufferTheMessageGoesWithTheStrippedTextOnly) {
  // 500 bytes is below the 1024 that AddControlLines needs. The write still succeeds, and the old
  // MSGID is gone because stripping does not depend on that buffer.
  platform::SetLargestFreeBlockForTest(500);
  NetmailMessage message = Message("\x01MSGID: 1:1/1 1\rBody");
  ASSERT_EQ(WriteMsgFile(message, dir_, "P"), platform::kIoOk);
  EXPECT_EQ(ReadStoredMessage(Contents("1.msg")).value().text, "Body");
}

TEST_F(NetmailTest, AFailedWriteLeavesNoFile) {
  NetmailMessage message = Message("Hi");
  // A missing directory is reported and not created, so the listing stays empty.
  EXPECT_EQ(WriteMsgFile(message, At("missing/"), ""), platform::kIoPathNotFound);
  EXPECT_EQ(Listing(), Names{});

  // The rest needs a small disk of its own. Where none can be mounted the test is skipped from
  // here on, after the checks above have run.
  if (!MountSmallDisk("full")) {
    GTEST_SKIP() << mountProblem_;
  }
  // The earlier message has to be stored before the disk is filled, as there is no room for it
  // later.
  MakeFile("full/3.msg", "an earlier message");
  FillDisk("full");
  EXPECT_EQ(WriteMsgFile(message, At("full/"), ""), platform::kIoDiskWrite);
  // The whole listing is compared, so a partly written 4.msg or a temporary file left behind would
  // fail here.
  EXPECT_EQ(Listing("full"), (Names{"3.msg", "filler"}));
  EXPECT_EQ(Contents("full/3.msg"), "an earlier message");
}

}  // namespace
}  // namespace forward
