// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The entries of a NodeList: each line read as an entry in the context of the lines before it,
// every line that is neither an entry, a comment, a blank line nor a Boss line counted once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodelist/context.h"
#include "nodelist/entry.h"
#include "nodelist/lines.h"

namespace nodelist {

struct Entry {
  Address address;
  Keyword keyword = Keyword::kNone;
  std::int64_t line = 0;  // its line number, from 1
  std::string_view text;  // its line, in the list's text
};

// The lines of a list that are not entries.
struct BadLines {
  std::int64_t count = 0;
  std::int64_t first = 0;  // the number of the first of them
};

struct EntryReader {
  ListContext context;
  BadLines bad;
};

// Reads `line` in the context of the lines before it: true with `entry` (and `parsed`, when
// given) set when the line is an entry; a line that is not counts in `reader.bad` unless it is
// a comment, a blank line or a Boss line.
bool ReadEntry(EntryReader& reader, const Line& line, Entry& entry, ParsedLine* parsed = nullptr);

struct EntryList {
  std::vector<Entry> entries;  // in the order of the list
  BadLines bad;
};

// The entries of a whole list's text (CP437); their texts view `text`.
EntryList ReadEntries(std::string_view text);

// "NODELIST.233: 3 lines are not nodelist entries, first at line 117", or for one such line
// "NODELIST.233: 1 line is not a nodelist entry, at line 117"; empty when there are none.
std::string BadLinesMessage(std::string_view listName, const BadLines& bad);

}  // namespace nodelist
