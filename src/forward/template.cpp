// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/template.h"

#include "platform/cp437.h"

namespace forward {

std::string TemplateText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
      continue;  // the LF that follows ends the line
    }
    text += bytes[at] == '\n' ? '\r' : bytes[at];
  }
  return platform::IsUtf8(text) ? platform::Utf8ToCp437Replacing(text) : text;
}

}  // namespace forward
