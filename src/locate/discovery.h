#pragma once
// Current NodeList discovery: the newest NodeList of the section by the date in its header.
namespace state {
struct Run;
}

namespace locate {

// The cut marker, line 1 of a trimmed NodeList.
inline constexpr const char* kCutMarker =
    ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.";

// Finds, opens and (for a trimmed list) indexes the current NodeList of the section.
void FindCurrentNodeList(state::Run& run);

}  // namespace locate
