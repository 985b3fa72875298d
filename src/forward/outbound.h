#pragma once
// The Binkley-style outbound: for one message, a line in the destination's flow file naming
// the attached file, and the message itself in the destination's outbound packet (FTS-0001
// type 2). Nothing here prints or logs; WriteOutbound answers a DOS I/O result code.
#include <string_view>

#include "forward/address.h"
#include "forward/netmail.h"

namespace forward {

// The answer for an existing packet that does not end as a packet ends (a NUL, then the
// two-byte terminator); it is left as it was.
inline constexpr int kIoBadPacket = 253;

// Appends the message's subject to the destination's flow file when the message has the
// file-attached attribute, and, when the message has a body, the message to the destination's
// packet, which `ownerAddress` sends. Names: net and node as eight hexadecimal digits in
// `outboundPath` (ending in a separator), a point's files in the node's point directory; the
// flavour (normal, crash, hold) gives the extensions. A new flow file or packet appears only
// complete and on disk; an existing one is appended in place, and put back byte for byte as it
// was when the append fails. A packet shorter than its header answers the read error code.
// The record's text gets the program's control lines, as with WriteMsgFile.
int WriteOutbound(NetmailMessage& message, std::string_view outboundPath,
                  const FidoAddress& ownerAddress, std::string_view productId);

}  // namespace forward
