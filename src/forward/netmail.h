// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Netmail messages: the record that carries one message to one addressee, its date stamp,
// its control lines, and its storage as a FidoNet stored message (N.msg) in the netmail
// directory. Nothing here prints or logs; the writers answer a DOS I/O result code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "forward/address.h"
#include "forward/intent.h"

namespace forward {

// FidoNet attribute bits this subsystem acts on; the others are carried through unchanged.
inline constexpr std::uint32_t kAttributeCrash = 0x0002;
inline constexpr std::uint32_t kAttributeFileAttached = 0x0010;
inline constexpr std::uint32_t kAttributeHold = 0x0200;

// Field widths of the stored-message header.
inline constexpr std::size_t kNameWidth = 36;
inline constexpr std::size_t kSubjectWidth = 72;
inline constexpr std::size_t kDateTimeWidth = 20;  // 19 characters and a NUL

struct NetmailMessage {
  std::string fromName;  // at most 36 characters
  std::string toName;    // at most 36 characters
  std::string subject;   // at most 72; for a file attach, the path of the file
  std::string dateTime;  // "05 Mar 96  09:07:03", set by StampDate
  std::uint16_t timesRead = 0;
  FidoAddress orig;
  FidoAddress dest;
  std::uint16_t cost = 0;
  std::uint16_t replyTo = 0;
  std::uint32_t attribute = 0;  // the low 16 bits are the FidoNet attribute word
  std::uint16_t nextReply = 0;
  // The message text. It ends at its first NUL, as a template's text does that holds one.
  std::string text;
  // The capacity the text was given at creation, its terminating NUL included; the forwarding
  // run decides from it whether a template fits and keeps room for the control lines. The text
  // is a string, so control lines that need more than that room still find it.
  std::uint16_t textSize = 0;
};

// A record with every field zero or empty and room for `capacity` bytes of text.
NetmailMessage NewNetmailMessage(std::uint16_t capacity);

// Sets `dateTime` from the local clock.
void StampDate(NetmailMessage& message);

// Removes every control line (from a byte 0x01 through the next CR, or to the end of the
// text), wherever the 0x01 stands; nothing else changes.
void StripControlLines(NetmailMessage& message);

// Puts the program's control lines (INTL, FMPT, TOPT, MSGID, PID when `productId` is not
// empty, and CHRS when the text holds a byte above 127), each ended by a CR alone, in front of
// the text. False, and nothing added, when the
// largest free memory block is too small for the work buffer.
bool AddControlLines(NetmailMessage& message, std::string_view productId);

// The characters of the text that are not inside a control line; a CR that ends a control line
// counts. 0 means the message has no body.
std::size_t CountBodyChars(const NetmailMessage& message);

// The highest number of the *.msg files of the netmail directory, searched for once and raised
// by each message stored, so that a forward to many entries reads a full directory once.
struct MessageNumbering {
  std::optional<std::int64_t> highest;
};

// Stores the message in `netmailPath` (empty, or ending in a separator) as N.msg, N one above
// the highest number of the *.msg files there (as `numbering` remembers it, when given). The
// control lines are replaced first, so the record's text changes. The file appears only complete
// and on disk, and never replaces a file: a number another program has just taken makes the message
// take the next one. Before each number is tried, `beforeNaming` is told the number, the path and
// the MSGID. Answers 0 or the DOS I/O result code of the failure, and then leaves no file behind.
int WriteMsgFile(NetmailMessage& message, std::string_view netmailPath, std::string_view productId,
                 const WriteIntentHook& beforeNaming = {}, MessageNumbering* numbering = nullptr);

// True when the stored message a write named is on disk: its file holds a message whose text
// carries the MSGID named (any message there, when none was).
bool IsMsgFileWritten(const WriteIntent& write);

// The MSGID of the message's control lines ("2:280/5 0D2D1E32"); empty when it has none.
std::string MsgIdOf(const NetmailMessage& message);
// The bytes that begin the MSGID control line `msgId` in a message's text.
std::string MsgIdLine(std::string_view msgId);

// The text up to its first NUL.
std::string_view TextOf(const NetmailMessage& message);

}  // namespace forward
