// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// FidoNet files as another program reads them, written from FTS-0001 alone and not from the
// writers under test: the stored message (*.MSG), the type-2 packet with its packed messages,
// and the lines of a Binkley-style flow file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace support {

// A stored message: three text fields of 36, 36 and 72 bytes, the 20-byte date, then thirteen
// 16-bit little-endian words, then the NUL-terminated text.
struct StoredMessage {
  std::string fromUserName, toUserName, subject, dateTime;
  std::uint16_t timesRead, destNode, origNode, cost, origNet, destNet, destZone, origZone,
      destPoint, origPoint, replyTo, attribute, nextReply;
  std::string text;
  bool textTerminated;  // the file ends with the text's NUL
};

// A file shorter than the header and the text's NUL reads as nullopt.
std::optional<StoredMessage> ReadStoredMessage(const std::string& bytes);

// A packed message: seven words (type 2, origNode, destNode, origNet, destNet, attribute,
// cost), the 20-byte date, then to, from, subject and text, each ended by a NUL.
struct PackedMessage {
  std::uint16_t origNode, destNode, origNet, destNet, attribute, cost;
  std::string dateTime, toUserName, fromUserName, subject, text;
};

// A packet: the 58-byte header (the words a tosser addresses it by), the packed messages, and
// the terminator of two NUL bytes.
struct Packet {
  std::uint16_t origNode, destNode, origNet, destNet, origZone, destZone, origPoint, destPoint;
  std::vector<PackedMessage> messages;
};

// Reads the packet strictly: a header, whole messages whose names hold at most 35 and whose
// subject at most 71 characters, a terminator, and nothing after it. Anything else, a packet
// cut anywhere among them, reads as nullopt.
std::optional<Packet> ReadPacket(const std::string& bytes);

// The lines of a flow file, each without its line end; `terminated` tells whether the last one
// had one.
std::vector<std::string> FlowLines(const std::string& bytes, bool& terminated);

}  // namespace support
