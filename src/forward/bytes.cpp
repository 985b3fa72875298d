// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/bytes.h"

namespace forward {

// Appends the fields of a binary record to the end of the caller's string, so the order of the
// calls is the layout of the record. A word of 0x0118 goes in as 0x18, then 0x01.
void PutWord(std::string& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<char>(value & 0xFFu));
  bytes.push_back(static_cast<char>(value >> 8));
}

void PutFixedText(std::string& bytes, std::string_view text, std::size_t width) {
  const std::string_view kept = text.substr(0, width);
  bytes.append(kept);
  bytes.append(width - kept.size(), '\0');
}

void PutTerminatedText(std::string& bytes, std::string_view text, std::size_t width) {
  // The width must be at least 1: with 0, `width - 1` wraps around and no NUL is written.
  PutFixedText(bytes, text.substr(0, width - 1), width);
}

void PutNulText(std::string& bytes, std::string_view text, std::size_t longest) {
  bytes.append(text.substr(0, longest));
  bytes.push_back('\0');
}

}  // namespace forward
