// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the message text and the stored message: a template with any bytes (control lines
// of its own, NULs, lone CRs) goes through StripControlLines, CountBodyChars and
// AddControlLines, each compared with a model of its rule, and WriteMsgFile stores it beside
// up to four messages of random names: the new N.msg is one above the highest number among
// them and holds the 190-byte header, the control lines, the stripped template and a NUL.
//
// Input: a flag byte (bit 0: the origin is a point, bit 1: the destination is), six words of
// addresses, up to four file names ended by "@@@@", then the template.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forward/address.h"
#include "forward/netmail.h"
#include "fuzz_support.h"

namespace {

// Bytes outside control lines; the CR that ends a control line counts.
std::size_t ModelBody(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\x01') {
      const std::size_t cr = text.find('\r', at);
      at = cr == std::string_view::npos ? text.size() : cr;
      continue;
    }
    ++count;
    ++at;
  }
  return count;
}

std::string Line(const std::string& text) {
  return "\x01" + text + "\r";
}

std::string Plain(forward::FidoAddress address) {
  address.point = 0;
  return forward::FormatAddress(address);
}

// The clock of QuietPlatform stands at 12:34:56.00.
std::string ModelControlLines(const forward::FidoAddress& orig, const forward::FidoAddress& dest) {
  std::string lines = Line("INTL " + Plain(dest) + " " + Plain(orig));
  if (orig.point != 0) {
    lines += Line("FMPT " + std::to_string(orig.point));
  }
  if (dest.point != 0) {
    lines += Line("TOPT " + std::to_string(dest.point));
  }
  lines += Line("MSGID: " + forward::FormatAddress(orig) + " 0C223800");
  return lines + Line("PID: " + std::string(fuzz::kProduct));
}

// A file name part made only of what the number rules look at, so that names read as numbers
// often.
std::string NameOf(std::string_view bytes) {
  static constexpr std::string_view kAlphabet = "0123456789$+- aAfFz9";
  std::string name;
  for (const char c : bytes.substr(0, 12)) {
    name += kAlphabet[static_cast<unsigned char>(c) % kAlphabet.size()];
  }
  return name.empty() ? "0" : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  fuzz::QuietConsole();
  const std::string& dir = fuzz::FreshScratch();

  const std::uint8_t flags = input.Byte();
  forward::FidoAddress orig{input.Word(), input.Word(), input.Word(), 0};
  forward::FidoAddress dest{input.Word(), input.Word(), input.Word(), 0};
  if (flags & 1) {
    orig.point = static_cast<std::uint16_t>(flags | 0x100);
  }
  if (flags & 2) {
    dest.point = static_cast<std::uint16_t>(flags * 3 + 1);
  }
  std::int64_t highest = 0;
  for (int i = 0; i < 4 && input.rest.find(fuzz::kSplit) != std::string_view::npos; ++i) {
    const std::string name = NameOf(input.Until(fuzz::kSplit));
    if (std::filesystem::exists(dir + name + ".msg")) {
      continue;
    }
    fuzz::WriteFile(dir + name + ".msg", "another's");
    if (const std::optional<std::int32_t> number = forward::ReadNumber(name)) {
      highest = std::max<std::int64_t>(highest, *number);
    }
  }
  const std::string templateText(input.rest);
  const std::string_view upToNul =
      std::string_view(templateText).substr(0, templateText.find('\0'));

  forward::NetmailMessage message = forward::NewNetmailMessage(4096);
  message.orig = orig;
  message.dest = dest;
  message.fromName = "Sysop";
  message.toName = "Point";
  message.subject = "/var/spool/NODEDIFF.052";
  message.attribute = forward::kAttributeFileAttached;
  forward::StampDate(message);
  message.text = templateText;
  fuzz::Expect(forward::TextOf(message) == upToNul, "TextOf does not end at the first NUL");
  fuzz::Expect(forward::CountBodyChars(message) == ModelBody(upToNul), "CountBodyChars");

  forward::NetmailMessage stripped = message;
  forward::StripControlLines(stripped);
  fuzz::Expect(forward::TextOf(stripped) == fuzz::ModelStrip(upToNul), "StripControlLines");
  fuzz::Expect(forward::AddControlLines(stripped, fuzz::kProduct),
               "no control lines with memory free");
  const std::string expectedText = ModelControlLines(orig, dest) + fuzz::ModelStrip(upToNul);
  fuzz::Expect(forward::TextOf(stripped) == expectedText, "AddControlLines");

  const int written = forward::WriteMsgFile(message, dir, fuzz::kProduct);
  fuzz::Expect(written == 0, "WriteMsgFile answered " + std::to_string(written));
  const std::string name = dir + std::to_string(highest + 1) + ".msg";
  fuzz::Expect(std::filesystem::exists(name), "not stored as " + name);
  const std::string stored = fuzz::ReadFile(name);
  fuzz::Expect(stored.size() == 190 + expectedText.size() + 1 &&
                   stored.compare(190, std::string::npos, expectedText + '\0') == 0,
               "stored text of " + name);
  fuzz::Expect(stored.compare(0, 6, "Sysop\0", 6) == 0 &&
                   stored.compare(36, 6, "Point\0", 6) == 0 &&
                   stored.compare(144, 20, message.dateTime + '\0') == 0,
               "stored header of " + name);
  // Nothing else appeared: the others' messages and the new one only.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    fuzz::Expect(entry.path() == name || fuzz::ReadFile(entry.path()) == "another's",
                 "another's message changed: " + entry.path().string());
  }
  return 0;
}
