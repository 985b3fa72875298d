// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The forwarding template as the text of a message: FidoNet message text ends its lines with a
// CR alone and is kept in CP437, whatever the editor that wrote the template used.
#include <string>
#include <string_view>

namespace forward {

// The template's bytes as message text: CR LF and a lone LF become CR; a template that is UTF-8
// (and not plain ASCII) has its characters in CP437, a character CP437 lacks as '?', the way the
// program takes names from the system. A template that is not UTF-8 is CP437 already and keeps
// its bytes. The text ends at its first NUL.
std::string TemplateText(std::string_view bytes);

}  // namespace forward
