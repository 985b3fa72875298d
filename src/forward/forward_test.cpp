// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/forward.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "forward/forward_test_support.h"
#include "forward/netmail.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "report/report.h"
#include "state/run.h"
#include "support/log.h"
#include "support/stop.h"

namespace forward {
namespace {

// A run that has applied NODEDIFF.052 and forwards it as *.MSG netmail to 2:280/1 with the
// template, from the owner 2:280/5, with the console captured and the log in the scratch tree.
class ForwardNodeDiffTest : public ForwardTest {
 protected:
  void SetUp() override {
    ForwardTest::SetUp();
    std::filesystem::create_directories(At("net"));
    std::filesystem::create_directories(At("in"));
    MakeFile("in/NODEDIFF.052", "the NodeDiff");
    config::ConfigRecord& cfg = run.config;
    cfg.SysopName = "Sysop Five";
    cfg.OwnerAddress = "2:280/5";
    cfg.NetmailPath = At("net/");
    cfg.NodeDiffPath = At("in/");
    cfg.ForwardTemplate = At("template.txt");
    cfg.ForwardCount = 1;
    cfg.ForwardName[0] = "Node One";
    cfg.ForwardAddress[0] = "1";
    cfg.ForwardSendTemplate[0] = true;
    cfg.ForwardSections[0] = 1;
    run.currentSection = 1;
    run.sectionDiffName = "NODEDIFF";
    run.nextExtension = "052";
    platform::SetConsoleForTest(&console, false);
    run.log.enabled = true;
    ASSERT_EQ(platform::Create(run.log.file, At("test.log")), platform::kIoOk);
  }
  void TearDown() override {
    report::CloseLog(run.log);
    platform::SetConsoleForTest(nullptr, false);
    ForwardTest::TearDown();
  }

  std::vector<std::string> LogLines() const { return support::MaskedLog(At("test.log")); }
  // The text of the one message the run wrote, after its control lines.
  std::optional<std::string> MessageBody() const {
    const Names files = Listing("net");
    if (files.size() != 1) {
      return std::nullopt;
    }
    const std::string text = ReadStoredMessage(Contents("net/" + files[0])).value().text;
    return text.substr(text.rfind('\r') + 1);
  }

  state::Run run;
  std::string console;
};

// The message record is counted at 203 bytes beside a text buffer of the template's size and
// 1,024 bytes: short of that the template stays out, and short of 1,227 bytes nothing goes.
// What names the attached file to the mailer holds no control character, and a stored message's
// subject takes at most 72 characters; a flow file's line any number.
TEST(AttachRefusalOf, ControlCharactersAlwaysAndTheSubjectsWidthForStoredMessages) {
  struct Case {
    std::string path;
    bool outbound;
    AttachRefusal refusal;
  };
  const std::string wide(kSubjectWidth, 'p');
  const Case cases[] = {
      {.path = "/fido/out/NODEDIFF.A52", .outbound = false, .refusal = AttachRefusal::kNone},
      {.path = "/fido/\x1F/NODEDIFF.A52", .outbound = true, .refusal = AttachRefusal::kUnsendable},
      {.path = "/fido/\x7F/NODEDIFF.A52", .outbound = false, .refusal = AttachRefusal::kUnsendable},
      {.path = std::string("/fido/\0/N", 10),
       .outbound = true,
       .refusal = AttachRefusal::kUnsendable},
      {.path = "/fido/ ~\x80\xFF/NODEDIFF.A52", .outbound = false, .refusal = AttachRefusal::kNone},
      {.path = wide, .outbound = false, .refusal = AttachRefusal::kNone},
      {.path = wide + "p", .outbound = false, .refusal = AttachRefusal::kLongerThanSubject},
      {.path = wide + "p", .outbound = true, .refusal = AttachRefusal::kNone},
      {.path = wide + "\n", .outbound = false, .refusal = AttachRefusal::kUnsendable},
  };
  for (const Case& c : cases) {
    config::ConfigRecord cfg;
    cfg.DirectOutbound = c.outbound;
    EXPECT_EQ(AttachRefusalOf(cfg, c.path), c.refusal) << c.path.size() << " " << c.path;
  }
}

TEST_F(ForwardNodeDiffTest, ShortMemoryLeavesTheTemplateOutOrGivesUp) {
  const std::string templateText(2000, 't');  // wants 3,024 bytes and 203
  struct Case {
    std::optional<std::string> templateText;
    std::size_t free;
    std::vector<std::string> log;
    std::optional<std::string> body;  // nothing: no message
  };
  const std::string notFound = "! hh:mm:ss  Notify template not found. Null message will be send.";
  const std::string shortForTemplate =
      "! hh:mm:ss  Not enougth memory to load template. Null message will be send.";
  const std::string aborted = "! hh:mm:ss  Forward function aborted. Not enougth memory.";
  const std::string forwarded = "+ hh:mm:ss  Diff forwarded to";
  const Case cases[] = {
      {templateText, 3227, {forwarded, "  hh:mm:ss     1"}, templateText},
      {templateText, 3226, {shortForTemplate, forwarded, "  hh:mm:ss     1"}, ""},
      {templateText, 1227, {shortForTemplate, forwarded, "  hh:mm:ss     1"}, ""},
      {templateText,
       1000,
       {aborted, "+ hh:mm:ss  Mimimum memory requried: 227 bytes.",
        "+ hh:mm:ss  For best perfomance: 2227 bytes."},
       std::nullopt},
      {std::nullopt, 1227, {notFound, forwarded, "  hh:mm:ss     1"}, ""},
      {std::nullopt,
       1226,
       {notFound, aborted, "+ hh:mm:ss  Mimimum memory requried: 1 bytes.",
        "+ hh:mm:ss  For best perfomance: 1 bytes."},
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(At("net"));
    std::filesystem::create_directories(At("net"));
    std::filesystem::remove(At("template.txt"));
    if (c.templateText) {
      MakeFile("template.txt", *c.templateText);
    }
    ASSERT_EQ(platform::Create(run.log.file, At("test.log")), platform::kIoOk);
    platform::SetLargestFreeBlockForTest(c.free);

    ForwardNodeDiff(run);

    EXPECT_EQ(LogLines(), c.log) << c.free;
    EXPECT_EQ(MessageBody(), c.body) << c.free;
  }
}

// The template goes into the text only when it fits 65,535 bytes with the 1,024 kept for the
// control lines: 64,511 bytes do, 64,512 never do.
TEST_F(ForwardNodeDiffTest, TheLargestTemplateThatFits) {
  for (const std::size_t size : {std::size_t{64511}, std::size_t{64512}}) {
    std::filesystem::remove_all(At("net"));
    std::filesystem::create_directories(At("net"));
    MakeFile("template.txt", std::string(size, 'x'));
    ForwardNodeDiff(run);
    EXPECT_EQ(MessageBody(), size == 64511 ? std::string(size, 'x') : "") << size;
  }
}

// The text is a C string: a NUL in the template ends it; the template's own control lines
// give way to the program's.
// FidoNet message text ends its lines with a CR alone, so the template's CR LF is one CR.
TEST_F(ForwardNodeDiffTest, TheTemplateIsTheTextUpToItsFirstNulWithLinesEndedByCr) {
  MakeFile("template.txt", std::string("\x01MSGID: 1:1/1 1\rNew list.\r\n\0after", 33));
  ForwardNodeDiff(run);
  const Names files = Listing("net");
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadStoredMessage(Contents("net/" + files[0])).value().text;
  EXPECT_EQ(text,
            "\x01INTL 2:280/1 2:280/5\r\x01MSGID: 2:280/5 09070332\r\x01PID: Dorvane 1.02ba/2\r"
            "New list.\r");
}

// The subject of a stored message is the mailer's only way to the file: a path that its
// 72-character field would cut is not written.
TEST_F(ForwardNodeDiffTest, AnAttachPathTooLongForTheSubjectIsAWriteError) {
  run.config.NodeDiffPath = At(std::string(80, 'd') + "/");
  EXPECT_EQ(support::StopCode([&] { ForwardNodeDiff(run); }), 1);
  EXPECT_EQ(support::FatalMessageIn(console), "Error writing message.");
  EXPECT_EQ(Listing("net"), Names{});
}

}  // namespace
}  // namespace forward
