#pragma once
// The Binkley-style outbound: for one message, a line in the destination's flow file naming
// the attached file, and the message itself in the destination's outbound packet (FTS-0001
// type 2). Nothing here prints or logs; WriteOutbound answers a DOS I/O result code.
#include <chrono>
#include <string_view>

#include "forward/address.h"
#include "forward/netmail.h"

namespace forward {

// The answer for an existing packet that does not end as a packet ends (a NUL, then the
// two-byte terminator); it is left as it was.
inline constexpr int kIoBadPacket = 253;

// How long a write waits for the mailer to end its session with the destination.
inline constexpr std::chrono::seconds kBusyWait{60};

// Appends the message's subject to the destination's flow file when the message has the
// file-attached attribute, and, when the message has a body, the message to the destination's
// packet, which `ownerAddress` sends. Names: net and node as eight hexadecimal digits in
// `outboundPath` (ending in a separator), a point's files in the node's point directory; the
// flavour (normal, crash, hold) gives the extensions. The destination's files are touched only
// while its busy flag (busy.h) is held, waited for up to `busyWait`. A flow file or packet
// shows, at every moment, either what it held before or the whole new version: a new one
// appears only complete and on disk, an existing one is replaced by a complete updated copy,
// so a failure leaves it byte for byte as it was. A packet shorter than its header answers the
// read error code. The record's text gets the program's control lines, as with WriteMsgFile.
int WriteOutbound(NetmailMessage& message, std::string_view outboundPath,
                  const FidoAddress& ownerAddress, std::string_view productId,
                  std::chrono::milliseconds busyWait = kBusyWait);

}  // namespace forward
