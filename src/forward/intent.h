// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a forward write is about to make durable, told before it is made, so that whoever keeps
// account of the forward can tell afterwards, from the disk alone, whether the write happened.
#include <cstdint>
#include <functional>
#include <string>

namespace forward {

// The stored message's number and path, or the flow file with the line it gets and the packet
// it gets a message in, each with its length before the write (-1: it did not exist), and the
// MSGID of the message. Empty fields are not part of the write.
struct WriteIntent {
  std::int64_t messageNumber = 0;
  std::string message;
  std::string flowFile;
  std::string flowLine;
  std::int64_t flowStart = -1;
  std::string packet;
  std::int64_t packetStart = -1;
  std::string msgId;  // "2:280/5 0D2D1E32"; empty when the message carries no control lines

  friend bool operator==(const WriteIntent&, const WriteIntent&) = default;
};

// Told what a write is about to make durable before it does; a non-zero answer stops the write
// with that code before anything is named.
using WriteIntentHook = std::function<int(const WriteIntent&)>;

}  // namespace forward
