// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The changes between two issues of a NodeList, read side by side. Where the two texts are the
// same in the same context nothing changed, and those lines are passed over unread; only the
// lines in which they differ are read as entries, and compared by address (changes.h).
#include <string_view>
#include <vector>

#include "nodelist/comparison.h"

namespace nodelist {

// The lines compared are those a line by line comparison of each part of the lists (a zone,
// region, net or point list, from the line that begins it) finds different, and every line of
// a part whose context differs (a Host line renumbered moves every node after it).
ListComparison CompareListTexts(std::string_view before, std::string_view after);
// The same for two list files, each read through a window, so that lists of any size take
// little memory. Answers a DOS I/O result code, and with `failed` the name of the file it came
// from.
[[nodiscard]] int CompareListFiles(std::string_view beforeName, std::string_view afterName,
                                   ListComparison& comparison, std::string_view* failed = nullptr);

}  // namespace nodelist
