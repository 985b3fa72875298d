// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's own console lines and list markers that end-to-end tests of several areas look
// for, spelled as the program spells them.
#include <string>

namespace e2e {

inline const std::string kBanner = "Dorvane 1.02ba/2 ∙ NodeDiff Processor ∙ ";
inline const std::string kThanks = "Thank you for using Dorvane !";
inline const std::string kSuccess = "Process successfuly finished.";
inline const std::string kWithWarnings = "Process finished with warning(s).";
inline const std::string kNoDiff = "No NodeDiff for current NodeList. Operations complete.";
// Line 1 of a trimmed list, and the line behind which its inside index stands.
inline const std::string kCutMarker =
    ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.";
inline const std::string kIndexMarker =
    ";S From here begin indexes your trimmed Nodelist to end of this file";

}  // namespace e2e
