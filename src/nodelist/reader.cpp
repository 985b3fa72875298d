// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/reader.h"

namespace nodelist {

// Turns the lines of a list into entries by parsing each one alone and then placing it in the
// context the lines before it left in the reader. Lines must therefore come in list order, with
// one reader for each list. Reading a whole text is a loop over this step, and the tally of bad
// lines it gathers can be worded as a message.
bool ReadEntry(EntryReader& reader, const Line& line, Entry& entry, ParsedLine* parsed) {
  const ParsedLine read = ParseLine(line.text);
  const std::optional<Address> address = PlaceLine(reader.context, read);
  if (parsed != nullptr) {
    *parsed = read;
  }
  if (address) {
    entry.address = *address;
    entry.keyword = read.keyword;
    entry.line = line.number;
    entry.text = line.text;
    return true;
  }
  // A line can parse as an entry and still have no place, such as a node before any net, so it
  // counts too.
  if (read.kind == LineKind::kBad || read.kind == LineKind::kEntry) {
    if (reader.bad.count++ == 0) {
      reader.bad.first = line.number;
    }
  }
  return false;
}

EntryList ReadEntries(std::string_view text) {
  EntryList list;
  EntryReader reader;
  LineCursor cursor = CursorOn(text);
  Line line;
  Entry entry;
  while (NextLine(cursor, line)) {
    if (ReadEntry(reader, line, entry)) {
      list.entries.push_back(entry);
    }
  }
  list.bad = reader.bad;
  return list;
}

std::string BadLinesMessage(std::string_view listName, const BadLines& bad) {
  if (bad.count == 0) {
    return {};
  }
  const std::string name(listName);
  if (bad.count == 1) {
    return name + ": 1 line is not a nodelist entry, at line " + std::to_string(bad.first);
  }
  return name + ": " + std::to_string(bad.count) +
         " lines are not nodelist entries, first at line " + std::to_string(bad.first);
}

}  // namespace nodelist
