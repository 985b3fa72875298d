// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The changes a NodeDiff makes to a NodeList, followed as it is applied: the lines of the old
// list it copies, those it deletes and those it adds, in their order, are handed over as the
// new list is written. The lines deleted and added are compared (comparison.h), and the lines
// copied too where what comes before them changed where their entries stand; the other copied
// lines are passed over, only the lines that may begin a zone, region, net or point list read.
// Nothing is read from a file: the new list costs no reading of its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "nodelist/comparison.h"

namespace nodelist {

enum class Edit { kCopied, kDeleted, kAdded };

struct ListEdits {
  ComparedSide before;
  ComparedSide after;
  std::int64_t newLine = 1;  // the number the new list's next line has
  // Passed over while the lists stood alike, and read only once a line is compared: the last
  // Host or Region line (the next one mostly makes it of no account), and for each side the
  // last line that a Point line after it would take its node from, until a line read there
  // sets its own (empty: none).
  std::string pendingNet;
  std::string beforeNode;
  std::string afterNode;
  // A line compared since the last node copied set the node: a Point line copied now may stand
  // under another node in each list.
  bool nodesDiffer = false;
  // Set when following the edits failed (memory ran out): nothing more is followed, and no
  // changes are told.
  std::string failure;
};

// Makes room for the lines a NodeDiff of `diffBytes` bytes deletes and adds, which are about
// as many as it holds: what is kept then grows without being moved.
void ReserveEdits(ListEdits& edits, std::int64_t diffBytes);

// Whole lines of the old list (copied, deleted) or of the NodeDiff (added), each with its line
// end, as they lie in the file.
void EditLines(ListEdits& edits, Edit edit, std::string_view lines);
// One line, without its line end.
void EditLine(ListEdits& edits, Edit edit, std::string_view line);
// `count` empty lines, as lines read past the end of a file are.
void EditEmptyLines(ListEdits& edits, Edit edit, std::int64_t count);

// The changes of the edits followed.
ListComparison CompareEdits(ListEdits& edits);

}  // namespace nodelist
