// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Binkley-style outbound: for one message, a line in the destination's flow file naming
// the attached file, and the message itself in the destination's outbound packet (FTS-0001
// type 2). Nothing here prints or logs; WriteOutbound answers a DOS I/O result code.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forward/address.h"
#include "forward/netmail.h"

namespace forward {

// The answer for an existing packet that does not end as a packet ends (a NUL, then the
// two-byte terminator); it is left as it was.
inline constexpr int kIoBadPacket = 253;
// Beyond this size an existing flow file or packet is no file a mailer made (a packet of a
// session's netmail is a few kilobytes); it is refused as a damaged packet is.
inline constexpr std::int64_t kLargestOutboundFile = std::int64_t{1} << 31;

// How long a write waits for the mailer to end its session with the destination.
inline constexpr std::chrono::seconds kBusyWait{60};

// How a write goes beyond its files: whom it tells what it is about to write, and again once it
// has written it, both while the destination's busy flag is held, so that a mailer cannot send
// and remove what was written before the caller has noted it; and a resumed write whose flow
// line a killed run wrote already writes only the packet. A non-zero answer of either hook
// ends the write with that code. The flag is released, and its removal on disk, before
// WriteOutbound returns: a caller that keeps the write in its record until then leaves no flag
// of this program behind that its record does not account for.
struct OutboundWrite {
  WriteIntentHook beforeWriting;
  std::function<int()> afterWriting;
  bool flowLineWritten = false;
};

// Appends the message's subject to the destination's flow file when the message has the
// file-attached attribute, and, when the message has a body, the message to the destination's
// packet, which `ownerAddress` sends. Names: net and node as eight hexadecimal digits in
// `outboundPath` (ending in a separator) for the zone of `ownerAddress`, in the zone's
// directory beside it (outbound.539 for zone 1337) for any other; a point's files in the
// node's point directory there; the flavour (normal, crash, hold) gives the extensions. A zone
// or point directory is made when missing, and must be a directory, not a link to one. The
// destination's files are touched only while its busy flag (busy.h) is held, waited for up to
// `busyWait`. A flow file or packet shows, at every moment, either what it held before or the whole
// new version: a new one appears only complete and on disk, an existing one is replaced by a
// complete updated copy, so a failure leaves it byte for byte as it was; an existing one is copied
// a block at a time. A packet shorter than its header answers the read error code, one whose header
// is not of type 2, which does not end as a packet ends or which is larger than
// kLargestOutboundFile kIoBadPacket. The record's text gets the program's control lines, as with
// WriteMsgFile.
int WriteOutbound(NetmailMessage& message, std::string_view outboundPath,
                  const FidoAddress& ownerAddress, std::string_view productId,
                  std::chrono::milliseconds busyWait = kBusyWait, const OutboundWrite& how = {});

// The busy flag a write to `dest` holds when `mainZone` is the system's own zone (no zone or
// point directory is made for it).
std::string DestinationBusyFlag(const FidoAddress& dest, std::string_view outboundPath,
                                std::uint16_t mainZone);
// True when `directory` (ending in a separator) is one a write into `outboundPath` makes for a
// destination: a point directory in it, a zone directory beside it or a point directory there.
bool IsOutboundSubdirectory(std::string_view directory, std::string_view outboundPath);
// The directories where writes into `outboundPath` put destinations' files: the outbound, its
// point directories, the zone directories beside it and their point directories, each ending
// in a separator. Links are not followed into.
std::vector<std::string> OutboundDirectories(std::string_view outboundPath);
// True when the flow line or the packed message a write named is on disk: the file has grown
// past its length before the write, and what it gained holds the line, or the MSGID named.
bool IsFlowLineWritten(const WriteIntent& write);
bool IsPacketWritten(const WriteIntent& write);

}  // namespace forward
