// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/edits.h"

#include <string.h>

#include <algorithm>
#include <exception>
#include <optional>

#include "text/textfile.h"

namespace nodelist {
namespace {

// While the lines before are the same in both lists as to where entries stand, a copied line
// is the same entry in both, and only a line that may begin a zone, region, net or point list
// can change that; in a point list every line is read, as a Hub line ends it, and after a line
// compared that set the node, every line until a node is copied, as a Point line takes that
// node as its boss.
bool PassesOver(const ListEdits& edits) {
  const ListContext& context = edits.after.reader.context;
  return SamePlaces(edits.before.reader.context, context) && !context.points && !edits.nodesDiffer;
}

// Whether a line sets the node that a Point line after it takes as its boss: an entry sets it,
// a line that is none forgets it; a comment, a blank line and a Point entry leave it.
bool SetsNode(std::string_view line) {
  if (line.empty() || line.front() == ';' ||
      line.find_first_not_of(' ') == std::string_view::npos) {
    return false;
  }
  if ((line.front() | 0x20) != 'p') {
    return true;
  }
  const ParsedLine parsed = ParseLine(line);
  return parsed.kind != LineKind::kEntry || parsed.keyword != Keyword::kPoint;
}

// Where the line that ends at `end` of `lines` begins: after the line end before it.
std::size_t LineStartBefore(std::string_view lines, std::size_t end) {
  const void* const lf = memrchr(lines.data(), '\n', end);
  const std::size_t afterLf =
      lf == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(lf) - lines.data()) + 1;
  // A CR alone ends a line too.
  const void* const cr = memrchr(lines.data() + afterLf, '\r', end - afterLf);
  return cr == nullptr ? afterLf
                       : static_cast<std::size_t>(static_cast<const char*>(cr) - lines.data()) + 1;
}

// The last line of whole lines `lines` that sets the node, or nothing.
std::optional<std::string_view> LastNodeSetter(std::string_view lines) {
  std::size_t end = lines.size();
  while (end > 0) {
    while (end > 0 && (lines[end - 1] == '\n' || lines[end - 1] == '\r')) {
      --end;
    }
    const std::size_t start = LineStartBefore(lines, end);
    const std::string_view line = lines.substr(start, std::min(end - start, text::kMaxLineLength));
    if (SetsNode(line)) {
      return line;
    }
    end = start;
  }
  return std::nullopt;
}

// Before `line` is read on a side: a Point line takes as its boss the node passed over before
// it, which is read first; a comment or a blank line leaves it waiting, any other line sets or
// forgets the node itself.
void TakeNodePassedOver(ComparedSide& side, std::string& node, std::string_view line) {
  if (node.empty() || line.empty() || line.front() == ';' ||
      line.find_first_not_of(' ') == std::string_view::npos) {
    return;
  }
  if (!SetsNode(line)) {
    FollowLine(side, node);
  }
  node.clear();
}

// The Host or Region line passed over is read, before a line is compared or followed.
void Settle(ListEdits& edits) {
  if (!edits.pendingNet.empty()) {
    FollowLine(edits.after, edits.pendingNet);
    edits.before.reader.context = edits.after.reader.context;
    edits.pendingNet.clear();
  }
}

void Compare(ListEdits& edits, bool before, const Line& line) {
  Settle(edits);
  if (before) {
    TakeNodePassedOver(edits.before, edits.beforeNode, line.text);
    (void)CompareLine(edits.before, line);
  } else {
    TakeNodePassedOver(edits.after, edits.afterNode, line.text);
    (void)CompareLine(edits.after, line);
  }
  edits.nodesDiffer = edits.nodesDiffer || SetsNode(line.text);
}

// A line that stands where entries stand the same in both lists leaves them so.
void FollowBoth(ListEdits& edits, std::string_view line) {
  TakeNodePassedOver(edits.after, edits.afterNode, line);
  edits.beforeNode = edits.afterNode;
  FollowLine(edits.after, line);
  edits.before.reader.context = edits.after.reader.context;
}

// A line of the old list that stands in the new one too, numbered there `line.number`: the
// same entry in both unless what came before it differs. A Point line after a line compared
// that set the node may stand under another node in each list.
void Copy(ListEdits& edits, const Line& line) {
  Settle(edits);
  if (SamePlaces(edits.before.reader.context, edits.after.reader.context)) {
    if (!edits.nodesDiffer || SetsNode(line.text)) {
      FollowBoth(edits, line.text);
      edits.nodesDiffer = false;
      return;
    }
    if (line.text.empty() || (line.text.front() | 0x20) != 'p') {
      return;  // a comment or a blank line
    }
  }
  Compare(edits, true, Line{line.text, 0});
  Compare(edits, false, line);
}

// A line that may begin a zone, region, net or point list, passed over while the lists stand
// alike: a Host or Region line (the node of a Point line after it) waits until it is needed;
// any other (a Zone or Boss line, few in a list) is read at once, as a Boss line begins the
// lines read one by one.
void PassMarked(ListEdits& edits, std::string_view line) {
  const std::optional<LeadingKeyword> leading = LeadingKeywordOf(line);
  if (leading && !leading->boss &&
      (leading->keyword == Keyword::kHost || leading->keyword == Keyword::kRegion)) {
    edits.pendingNet.assign(line);
    edits.beforeNode.clear();
    edits.afterNode.clear();
    return;
  }
  Settle(edits);
  FollowBoth(edits, line);
}

void CopyLines(ListEdits& edits, std::string_view lines) {
  LineCursor cursor = CursorOn(lines, edits.newLine);
  Line line;
  bool passedOver = false;
  for (;;) {
    if (PassesOver(edits)) {
      passedOver = true;
      if (!NextMarkedLine(cursor, line)) {
        break;
      }
      PassMarked(edits, line.text);
    } else {
      passedOver = false;
      if (!NextLine(cursor, line)) {
        break;
      }
      Copy(edits, line);
    }
  }
  edits.newLine = cursor.number;
  if (passedOver) {
    if (const std::optional<std::string_view> setter = LastNodeSetter(lines)) {
      edits.beforeNode.assign(*setter);
      edits.afterNode.assign(*setter);
    }
  }
}

void TakeLine(ListEdits& edits, Edit edit, std::string_view text) {
  switch (edit) {
    case Edit::kCopied:
      if (!PassesOver(edits)) {
        Copy(edits, Line{text, edits.newLine});
      } else if (IsMarked(text)) {
        PassMarked(edits, text);
      } else if (SetsNode(text)) {
        edits.beforeNode.assign(text);
        edits.afterNode.assign(text);
      }
      ++edits.newLine;
      break;
    case Edit::kDeleted:
      Compare(edits, true, Line{text, 0});
      break;
    case Edit::kAdded:
      Compare(edits, false, Line{text, edits.newLine++});
      break;
  }
}

// Each line of `text`, by the entry reader's rules.
void TakeEach(ListEdits& edits, Edit edit, std::string_view text) {
  LineCursor cursor = CursorOn(text);
  Line line;
  while (NextLine(cursor, line)) {
    TakeLine(edits, edit, line.text);
  }
}

// Runs `follow` unless following has failed; memory that runs out only ends the following.
template <typename Follow>
void Guarded(ListEdits& edits, Follow follow) {
  if (!edits.failure.empty()) {
    return;
  }
  try {
    follow();
  } catch (const std::exception& failure) {
    edits.failure = failure.what();
  }
}

}  // namespace

void ReserveEdits(ListEdits& edits, std::int64_t diffBytes) {
  // A line of an entry is some 30 characters at the least.
  constexpr std::int64_t kShortestEntryLine = 30;
  Guarded(edits, [&] {
    const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(diffBytes, 0));
    for (ComparedSide* side : {&edits.before, &edits.after}) {
      side->texts.reserve(bytes);
      side->entries.reserve(bytes / kShortestEntryLine);
      side->offsets.reserve(bytes / kShortestEntryLine);
    }
  });
}

void EditLines(ListEdits& edits, Edit edit, std::string_view lines) {
  Guarded(edits, [&] {
    if (edit == Edit::kCopied) {
      CopyLines(edits, lines);
    } else {
      TakeEach(edits, edit, lines);
    }
  });
}

void EditLine(ListEdits& edits, Edit edit, std::string_view line) {
  Guarded(edits, [&] {
    if (line.empty()) {
      TakeLine(edits, edit, line);
    } else {
      // A line the engine takes whole may hold what the new list's readers take for line ends.
      TakeEach(edits, edit, line);
    }
  });
}

void EditEmptyLines(ListEdits& edits, Edit edit, std::int64_t count) {
  // An empty line is no entry and changes nothing where entries stand: it is only counted.
  if (edit != Edit::kDeleted) {
    edits.newLine += count;
  }
}

ListComparison CompareEdits(ListEdits& edits) {
  return CompareSides(edits.before, edits.after);
}

}  // namespace nodelist
