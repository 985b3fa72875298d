// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Why a NodeDiff file of the section does not apply to the current list, by its name and first
// line: the reason the log gives after the passes with PairByHeader, and the status report for
// a file that no pass takes.
#include <optional>
#include <string>
#include <string_view>

#include "choose/order.h"

namespace state {
struct Run;
}

namespace choose {

enum class NotApplied {
  kNamesAnotherList,  // its first line is not the current list's
  kNoArchiver,        // letter-named, no archiver recognises it, and it is no NodeDiff
  kOlder,             // made for a list older than the current one
  kFullList,          // a full NodeList (its header announces its own day), no NodeDiff
  kOffWeek,           // made for the current list, for a day not a whole number of weeks on
};
std::string_view NotAppliedText(NotApplied reason);

// What a file of NodeDiffPath is, as far as its name, its first line and its signature tell.
struct FileFacts {
  std::string name;  // as the search found it
  // Nothing when it cannot be read, or is neither a plain (NAME.NNN) nor a letter-named file.
  std::optional<std::string> firstLine;
  bool archive = false;  // letter-named, readable, and an archiver in use recognises it
};

// The facts of the file `name` in NodeDiffPath, read without changing anything; a file that
// cannot be read stops nothing.
FileFacts ReadFileFacts(state::Run& run, const std::string& name);

// The current list, as a NodeDiff must name it.
struct CurrentList {
  Day day;
  std::string line;  // the line a NodeDiff's first line must equal
};

// Why the section's file (plain or letter-named) does not apply to `current`; nothing for an
// archive (what it holds is not known until it is unpacked), for a file of another kind and for
// one that cannot be read. Header dates are read by discovery's rule (`withoutNetworkName`,
// PairByHeader).
std::optional<NotApplied> WhyNotApplied(const FileFacts& file, const CurrentList& current,
                                        bool withoutNetworkName);

}  // namespace choose
