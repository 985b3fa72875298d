// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the outbound's acceptance and append path: an existing flow file and packet of any
// bytes (or none) for a destination, and a message whose template is any bytes. WriteOutbound
// must add exactly one CR LF-ended line to the flow file (after a CR LF of its own when the
// old one does not end in LF), refuse a packet that is shorter than its header or does not end
// in three NULs and leave it byte for byte as it was, and otherwise keep every byte of the old
// packet before its terminator, then the packed message with the control lines and the
// stripped template, then one terminator. A message without a body touches no packet.
//
// Input: a flag byte (bit 0: a flow file exists, bit 1: a packet exists, bit 2: crash, bit 3:
// hold, bit 4: a point), four words of the destination, then the flow file, the packet and
// the template, split at "@@@@".
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "forward/address.h"
#include "forward/netmail.h"
#include "forward/outbound.h"
#include "fuzz_support.h"
#include "platform/iocodes.h"

namespace {

// A text has a body unless it is empty or one control line without its CR.
bool HasBody(std::string_view text) {
  return !text.empty() && !(text.front() == '\x01' && text.find('\r') == std::string_view::npos);
}

std::string Words(std::initializer_list<std::uint16_t> words) {
  std::string bytes;
  for (const std::uint16_t word : words) {
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>(word >> 8);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  fuzz::QuietConsole();
  const std::string& dir = fuzz::FreshScratch();

  const std::uint8_t flags = input.Byte();
  forward::FidoAddress dest{input.Word(), input.Word(), input.Word(), input.Word()};
  if ((flags & 16) == 0) {
    dest.point = 0;
  }
  const std::string oldFlow(input.Until(fuzz::kSplit));
  const std::string oldPacket(input.Until(fuzz::kSplit));
  const std::string templateText(input.rest);
  const std::string_view upToNul =
      std::string_view(templateText).substr(0, templateText.find('\0'));

  const forward::FidoAddress owner{2, 280, 5, 0};
  std::uint32_t attribute = forward::kAttributeFileAttached;
  char flavour = 'o';
  if (flags & 4) {
    attribute |= forward::kAttributeCrash;
    flavour = 'c';
  }
  if (flags & 8) {
    attribute |= forward::kAttributeHold;
    flavour = 'h';
  }
  const std::string nodeBase = forward::HexWord(dest.net) + forward::HexWord(dest.node);
  std::string place = dir;
  std::string base = nodeBase;
  if (dest.point != 0) {
    place = dir + nodeBase + ".pnt/";
    std::filesystem::create_directory(place);
    base = "0000" + forward::HexWord(dest.point);
  }
  const std::string flowName = place + base + "." + (flavour == 'o' ? 'f' : flavour) + "lo";
  const std::string packetName = place + base + "." + flavour + "ut";
  if (flags & 1) {
    fuzz::WriteFile(flowName, oldFlow);
  }
  if (flags & 2) {
    fuzz::WriteFile(packetName, oldPacket);
  }

  forward::NetmailMessage message = forward::NewNetmailMessage(4096);
  message.orig = owner;
  message.dest = dest;
  message.fromName = "Sysop";
  message.toName = "Downlink";
  message.subject = "/var/spool/fido/NODEDIFF.A52";
  message.attribute = attribute;
  forward::StampDate(message);
  message.text = templateText;
  const int result =
      forward::WriteOutbound(message, dir, owner, fuzz::kProduct, std::chrono::milliseconds(0));

  // The flow file: one more line, on a line of its own.
  std::string flow = (flags & 1) ? oldFlow : "";
  if (!flow.empty() && flow.back() != '\n') {
    flow += "\r\n";
  }
  flow += message.subject + "\r\n";
  fuzz::Expect(fuzz::ReadFile(flowName) == flow, "flow file " + flowName);

  const bool body = HasBody(upToNul);
  const bool accepted = oldPacket.size() >= 58 &&
                        oldPacket.compare(oldPacket.size() - 3, 3, std::string(3, '\0')) == 0;
  if (!body) {
    fuzz::Expect(result == 0, "no body, answered " + std::to_string(result));
    fuzz::Expect((flags & 2) ? fuzz::ReadFile(packetName) == oldPacket
                             : !std::filesystem::exists(packetName),
                 "a message without a body touched the packet");
    return 0;
  }
  if ((flags & 2) && !accepted) {
    fuzz::Expect(result == (oldPacket.size() < 58 ? platform::kIoDiskRead : forward::kIoBadPacket),
                 "refused packet answered " + std::to_string(result));
    fuzz::Expect(fuzz::ReadFile(packetName) == oldPacket, "a refused packet changed");
    return 0;
  }
  fuzz::Expect(result == 0, "answered " + std::to_string(result));
  const std::string packet = fuzz::ReadFile(packetName);
  const std::string packed = Words({2, owner.node, dest.node, owner.net, dest.net,
                                    static_cast<std::uint16_t>(attribute), 0}) +
                             message.dateTime + '\0' + "Downlink" + '\0' + "Sysop" + '\0' +
                             message.subject + '\0';
  std::string prefix;
  if (flags & 2) {
    prefix = oldPacket.substr(0, oldPacket.size() - 2);
  } else {
    fuzz::Expect(packet.size() >= 58 && packet.compare(18, 2, Words({2})) == 0,
                 "new packet header");
    prefix = packet.substr(0, 58);
  }
  fuzz::Expect(packet.compare(0, prefix.size(), prefix) == 0, "old packet bytes changed");
  fuzz::Expect(packet.compare(prefix.size(), packed.size(), packed) == 0, "packed message header");
  const std::string text = packet.substr(prefix.size() + packed.size());
  const std::string tail = fuzz::ModelStrip(upToNul) + std::string(3, '\0');
  fuzz::Expect(
      text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0,
      "the template's text and the terminator");
  fuzz::Expect(text.starts_with("\x01INTL ") &&
                   text.find("\x01PID: Dorvane 1.02ba/2\r") != std::string::npos,
               "the control lines");
  return 0;
}
