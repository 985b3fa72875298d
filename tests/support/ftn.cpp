// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/ftn.h"

#include <cstddef>

namespace support {

namespace {

// Decodes stored messages, packets and flow files from bytes already in memory. ReadPacket walks a
// packet with a single offset, which ReadPackedMessage and NulText take by reference and move past
// what they read. Fixed-position reads do no bounds checks of their own, so each reader tests the
// size first and gives nullopt when it is too short.
std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// The text from `at` to its NUL, when the NUL comes within `longest` characters.
std::optional<std::string> NulText(const std::string& bytes, std::size_t& at, std::size_t longest) {
  // The limit leaves out the NUL: from offset 10 with `longest` 35, a NUL at 45 is accepted and
  // one at 46 is not. On failure `at` stays where it was.
  const std::size_t nul = bytes.find('\0', at);
  if (nul == std::string::npos || nul - at > longest) {
    return std::nullopt;
  }
  std::string text = bytes.substr(at, nul - at);
  at = nul + 1;
  return text;
}

constexpr std::size_t kPacketHeader = 58;
constexpr std::size_t kMessageWords = 12;  // six words after the type
constexpr std::size_t kDateTime = 20;

std::optional<PackedMessage> ReadPackedMessage(const std::string& bytes, std::size_t& at) {
  // Covers the 34 bytes of fixed layout, type word included, so the reads down to the date stay in
  // bounds.
  if (at + 2 + kMessageWords + kDateTime > bytes.size()) {
    return std::nullopt;
  }
  PackedMessage m;
  m.origNode = WordAt(bytes, at + 2);
  m.destNode = WordAt(bytes, at + 4);
  m.origNet = WordAt(bytes, at + 6);
  m.destNet = WordAt(bytes, at + 8);
  m.attribute = WordAt(bytes, at + 10);
  m.cost = WordAt(bytes, at + 12);
  at += 2 + kMessageWords;
  const std::string date = bytes.substr(at, kDateTime);
  // A date that fills all 20 bytes has no NUL; find then gives npos and the whole field is kept.
  m.dateTime = date.substr(0, date.find('\0'));
  at += kDateTime;
  // The fields are read in file order, each only if the one before it was found, so testing `text`
  // alone covers all four.
  const auto to = NulText(bytes, at, 35);
  const auto from = to ? NulText(bytes, at, 35) : std::nullopt;
  const auto subject = from ? NulText(bytes, at, 71) : std::nullopt;
  // With npos as the limit, the message text may have any length.
  const auto text = subject ? NulText(bytes, at, std::string::npos) : std::nullopt;
  if (!text) {
    return std::nullopt;
  }
  m.toUserName = *to;
  m.fromUserName = *from;
  m.subject = *subject;
  m.text = *text;
  return m;
}

}  // namespace

std::optional<StoredMessage> ReadStoredMessage(const std::string& bytes) {
  // The four text fields take 164 bytes and the thirteen words 26, which makes 190, plus one for
  // the text's NUL.
  if (bytes.size() < 191u) {
    return std::nullopt;
  }
  const auto field = [&](std::size_t offset, std::size_t size) {
    const std::string raw = bytes.substr(offset, size);
    return raw.substr(0, raw.find('\0'));
  };
  StoredMessage m;
  m.fromUserName = field(0, 36);
  m.toUserName = field(36, 36);
  m.subject = field(72, 72);
  m.dateTime = field(144, 20);
  m.timesRead = WordAt(bytes, 164);
  m.destNode = WordAt(bytes, 166);
  m.origNode = WordAt(bytes, 168);
  m.cost = WordAt(bytes, 170);
  m.origNet = WordAt(bytes, 172);
  m.destNet = WordAt(bytes, 174);
  m.destZone = WordAt(bytes, 176);
  m.origZone = WordAt(bytes, 178);
  m.destPoint = WordAt(bytes, 180);
  m.origPoint = WordAt(bytes, 182);
  m.replyTo = WordAt(bytes, 184);
  m.attribute = WordAt(bytes, 186);
  m.nextReply = WordAt(bytes, 188);
  const std::string rest = bytes.substr(190);
  m.text = rest.substr(0, rest.find('\0'));
  // True only when a single NUL is the last byte: "Hi" and its NUL make 3, or 2 + 1. Both a
  // missing NUL and bytes after it give false.
  m.textTerminated = rest.size() == m.text.size() + 1;
  return m;
}

std::optional<Packet> ReadPacket(const std::string& bytes) {
  if (bytes.size() < kPacketHeader + 2 || WordAt(bytes, 18) != 2) {
    return std::nullopt;
  }
  Packet packet;
  packet.origNode = WordAt(bytes, 0);
  packet.destNode = WordAt(bytes, 2);
  packet.origNet = WordAt(bytes, 20);
  packet.destNet = WordAt(bytes, 22);
  packet.origZone = WordAt(bytes, 46);
  packet.destZone = WordAt(bytes, 48);
  packet.origPoint = WordAt(bytes, 50);
  packet.destPoint = WordAt(bytes, 52);
  std::size_t at = kPacketHeader;
  while (at + 2 <= bytes.size()) {
    // Only looks at the type; `at` stays on it because ReadPackedMessage counts its offsets from
    // there.
    const std::uint16_t type = WordAt(bytes, at);
    if (type == 0) {
      // The terminator counts only as the last two bytes of the file.
      return at + 2 == bytes.size() ? std::optional<Packet>(packet) : std::nullopt;
    }
    if (type != 2) {
      return std::nullopt;
    }
    std::optional<PackedMessage> message = ReadPackedMessage(bytes, at);
    if (!message) {
      return std::nullopt;
    }
    packet.messages.push_back(*message);
  }
  return std::nullopt;  // no terminator
}

std::vector<std::string> FlowLines(const std::string& bytes, bool& terminated) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Stays true for an empty file, which has no lines.
  terminated = true;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
    if (end == std::string::npos) {
      terminated = false;
      break;
    }
    at = end + 1;
  }
  return lines;
}

}  // namespace support
