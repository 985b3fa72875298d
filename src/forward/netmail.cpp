// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/netmail.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "forward/bytes.h"
#include "platform/clock.h"
#include "platform/commit.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/memory.h"
#include "platform/search.h"
#include "text/filename.h"

namespace forward {
namespace {

constexpr char kControl = '\x01';
// The stored-message header before the text.
constexpr std::int64_t kMsgHeaderSize = 190;
constexpr char kCr = '\r';

// The control lines are built in a work buffer taken from free memory (32,764 bytes at most);
// with a largest free block below this size the message goes without them. The lines
// themselves never take more than a few hundred bytes.
constexpr std::size_t kLeastWorkBuffer = 1024;

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The remainder of 100 turns a four-digit year into its last two digits: 1996 gives "96".
std::string TwoDigits(int value) {
  std::array<char, 8> digits{};
  std::snprintf(digits.data(), digits.size(), "%02d", value % 100);
  return digits.data();
}

std::string ControlLine(std::string_view text) {
  return std::string(1, kControl) + std::string(text) + kCr;
}

// Works on a copy, so the message keeps its points. INTL names both nodes without them;
// ControlLines carries a non-zero point in FMPT or TOPT instead.
FidoAddress WithoutPoint(FidoAddress address) {
  address.point = 0;
  return address;
}

// Hour and minute, then second and hundredths, each pair as one hexadecimal word: a serial
// that changes every hundredth of a second.
std::string Serial(const platform::DateTime& now) {
  // At 09:07:03.50 the words are 9 * 256 + 7 = 0x0907 and 3 * 256 + 50 = 0x0332, which gives
  // "09070332".
  return HexWord(static_cast<std::uint16_t>(now.hour * 256 + now.minute)) +
         HexWord(static_cast<std::uint16_t>(now.second * 256 + now.hundredths));
}

std::string ControlLines(const NetmailMessage& message, std::string_view productId) {
  std::string lines = ControlLine("INTL " + FormatAddress(WithoutPoint(message.dest)) + " " +
                                  FormatAddress(WithoutPoint(message.orig)));
  if (message.orig.point != 0) {
    lines += ControlLine("FMPT " + std::to_string(message.orig.point));
  }
  if (message.dest.point != 0) {
    lines += ControlLine("TOPT " + std::to_string(message.dest.point));
  }
  lines += ControlLine("MSGID: " + FormatAddress(message.orig) + " " + Serial(platform::Now()));
  if (!productId.empty()) {
    lines += ControlLine("PID: " + std::string(productId));
  }
  // A text beyond ASCII says which character set it is in: the program keeps its text in CP437,
  // a level 2 set of FTS-5003.
  const std::string_view text = TextOf(message);
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) > 127; })) {
    lines += ControlLine("CHRS: CP437 2");
  }
  return lines;
}

// The stored-message header, FTS-0001 layout: names, subject and date as fixed fields, then
// the 16-bit words.
std::string MsgHeader(const NetmailMessage& message) {
  // The order and widths are the file format: 36 + 36 + 72 + 20 bytes of text fields and 13 words
  // of 2 bytes make 190, which must stay equal to kMsgHeaderSize.
  std::string header;
  PutFixedText(header, message.fromName, kNameWidth);
  PutFixedText(header, message.toName, kNameWidth);
  PutFixedText(header, message.subject, kSubjectWidth);
  PutTerminatedText(header, message.dateTime, kDateTimeWidth);
  for (const std::uint16_t word :
       {message.timesRead, message.dest.node, message.orig.node, message.cost, message.orig.net,
        message.dest.net, message.dest.zone, message.orig.zone, message.dest.point,
        message.orig.point, message.replyTo, static_cast<std::uint16_t>(message.attribute),
        message.nextReply}) {
    PutWord(header, word);
  }
  return header;
}

// The highest number among the names of the *.msg files; names that are not numbers are
// passed over.
std::int64_t HighestMessageNumber(std::string_view netmailPath) {
  std::int64_t highest = 0;
  for (const platform::FoundFile& found : platform::FindFiles(std::string(netmailPath) + "*.msg")) {
    const std::optional<std::int32_t> number = ReadNumber(text::BaseOf(found.name));
    if (number) {
      highest = std::max<std::int64_t>(highest, *number);
    }
  }
  return highest;
}

std::string MessageName(std::string_view netmailPath, std::int64_t number) {
  return std::string(netmailPath) + std::to_string(number) + ".msg";
}

}  // namespace

NetmailMessage NewNetmailMessage(std::uint16_t capacity) {
  NetmailMessage message;
  message.textSize = capacity;
  message.text.reserve(capacity);
  return message;
}

void StampDate(NetmailMessage& message) {
  const platform::DateTime now = platform::Now();
  // The clamp keeps the index within the 12 names even if the clock reports a month outside 1 to
  // 12.
  const std::size_t month = static_cast<std::size_t>(std::clamp(now.month, 1, 12) - 1);
  message.dateTime = TwoDigits(now.day) + " " + kMonthNames[month] + " " + TwoDigits(now.year) +
                     "  " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" +
                     TwoDigits(now.second);
}

std::string_view TextOf(const NetmailMessage& message) {
  // Going through c_str() is what cuts the view at the first NUL. The view borrows the message's
  // string, so it must not be used after the text changes.
  return std::string_view(message.text.c_str());
}

void StripControlLines(NetmailMessage& message) {
  const std::string_view text = TextOf(message);
  // The kept characters are gathered in a second string because `text` still views the message's
  // own; that one is replaced only after the loop.
  std::string kept;
  kept.reserve(message.textSize);
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != kControl) {
      kept.push_back(text[at++]);
      continue;
    }
    const std::size_t cr = text.find(kCr, at);
    if (cr == std::string_view::npos) {
      break;
    }
    at = cr + 1;
  }
  message.text = std::move(kept);
}

bool AddControlLines(NetmailMessage& message, std::string_view productId) {
  if (platform::LargestFreeBlock() < kLeastWorkBuffer) {
    return false;
  }
  // Drops what lies behind the first NUL, so the string's length matches the text that counts.
  message.text.resize(TextOf(message).size());
  message.text.insert(0, ControlLines(message, productId));
  return true;
}

std::size_t CountBodyChars(const NetmailMessage& message) {
  const std::string_view text = TextOf(message);
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == kControl) {
      // Stops on the CR, not behind it, so the next round counts it: 0x01, "A", CR, "Hi" gives 3.
      // Without a CR, npos is cut to the text's size and the loop ends.
      at = std::min(text.find(kCr, at), text.size());
      continue;
    }
    ++count;
    ++at;
  }
  return count;
}

std::string MsgIdLine(std::string_view msgId) {
  return std::string(1, kControl) + "MSGID: " + std::string(msgId) + kCr;
}

std::string MsgIdOf(const NetmailMessage& message) {
  const std::string_view text = TextOf(message);
  const std::string start = std::string(1, kControl) + "MSGID: ";
  const std::size_t at = text.find(start);
  if (at == std::string_view::npos) {
    return {};
  }
  const std::size_t from = at + start.size();
  const std::size_t cr = text.find(kCr, from);
  return std::string(text.substr(from, cr == std::string_view::npos ? cr : cr - from));
}

int WriteMsgFile(NetmailMessage& message, std::string_view netmailPath, std::string_view productId,
                 const WriteIntentHook& beforeNaming, MessageNumbering* numbering) {
  StripControlLines(message);
  (void)AddControlLines(message, productId);  // without the lines the message still goes
  std::string bytes = MsgHeader(message);
  bytes.append(TextOf(message));
  bytes.push_back('\0');

  WriteIntent intent;
  intent.msgId = MsgIdOf(message);
  const auto announce = [&](std::int64_t number) {
    intent.messageNumber = number;
    intent.message = MessageName(netmailPath, number);
    return beforeNaming ? beforeNaming(intent) : platform::kIoOk;
  };
  MessageNumbering once;
  MessageNumbering& known = numbering != nullptr ? *numbering : once;
  if (!known.highest) {
    known.highest = HighestMessageNumber(netmailPath);
  }
  std::int64_t number = *known.highest + 1;
  if (const int told = announce(number); told != platform::kIoOk) {
    return told;
  }
  platform::File file;
  std::string temporary;
  if (const int created = platform::CreateTemporaryFile(file, netmailPath, temporary);
      created != platform::kIoOk) {
    return created;
  }
  // A tosser that stores a message between the search and the naming has taken the number:
  // the message takes the next free one instead of replacing that message.
  platform::CommitResult commit = platform::CommitFile(
      file, temporary, intent.message, bytes, std::nullopt, platform::CommitMode::kNoReplace);
  while (commit.code == platform::kIoFileExists) {
    if (const int told = announce(++number); told != platform::kIoOk) {
      (void)platform::Erase(temporary);
      return told;
    }
    commit =
        platform::NameCommittedFile(temporary, intent.message, platform::CommitMode::kNoReplace);
  }
  if (commit.code == platform::kIoOk) {
    known.highest = number;  // the next message takes the number after it
  }
  return commit.code;
}

bool IsMsgFileWritten(const WriteIntent& write) {
  platform::File file;
  if (platform::OpenRead(file, write.message) != platform::kIoOk) {
    return false;
  }
  std::string bytes;
  const int read = platform::ReadWhole(file, bytes, SIZE_MAX);
  (void)platform::Close(file);
  if (read != platform::kIoOk || bytes.size() < kMsgHeaderSize) {
    return false;
  }
  return write.msgId.empty() ||
         bytes.find(MsgIdLine(write.msgId), static_cast<std::size_t>(kMsgHeaderSize)) !=
             std::string::npos;
}

}  // namespace forward
