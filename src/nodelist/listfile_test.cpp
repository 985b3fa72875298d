// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/listfile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/scratch.h"

namespace nodelist {
namespace {

using Lines = std::vector<std::pair<std::int64_t, std::string>>;

Lines OfText(std::string_view text) {
  Lines lines;
  LineCursor cursor = CursorOn(text);
  Line line;
  while (NextLine(cursor, line)) {
    lines.emplace_back(line.number, std::string(line.text));
  }
  return lines;
}

Lines OfFile(const std::string& name, std::size_t capacity) {
  ListFile list;
  EXPECT_EQ(OpenList(list, name, capacity), 0);
  Lines lines;
  for (bool more = true;;) {
    EXPECT_EQ(NextStretch(list, more), 0);
    if (!more) {
      break;
    }
    Line line;
    while (NextLine(list.cursor, line)) {
      lines.emplace_back(line.number, std::string(line.text));
    }
  }
  EXPECT_EQ(CloseList(list), 0);
  return lines;
}

// Read through a small block, stretch by stretch, a list gives the lines its whole text gives:
// lines longer than the block, a CR LF split by the block's edge, a CR alone at the edge, a
// Ctrl-Z anywhere, a last line without its end.
TEST(NodeListFile, StretchesGiveTheLinesOfTheWholeText) {
  support::Scratch scratch;
  const std::string name = scratch.Path("NODELIST.233");
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      const std::size_t length = random() % 6 == 0 ? random() % 1500 : random() % 100;
      for (std::size_t k = 0; k < length; ++k) {
        text += static_cast<char>(random() % 300 == 0 ? '\x1a' : 'a' + random() % 26);
      }
      const unsigned end = random() % 6;
      text += end == 0 ? "\r" : end == 1 ? "\n" : "\r\n";
    }
    if (random() % 3 == 0 && !text.empty()) {
      text.pop_back();
    }
    support::WriteFile(name, text);
    const std::size_t capacity = 256 + random() % 300;
    ASSERT_EQ(OfFile(name, capacity), OfText(text)) << "round " << round << " block " << capacity;
  }
}

// The block's edge right after a CR: the LF that follows in the next stretch is still its end.
TEST(NodeListFile, ACrLfAcrossTheBlocksEdgeIsOneLineEnd) {
  support::Scratch scratch;
  const std::string text = std::string(255, 'a') + "\r\nb\r\n";
  support::WriteFile(scratch.Path("NODELIST.233"), text);
  EXPECT_EQ(OfFile(scratch.Path("NODELIST.233"), 256),
            (Lines{{1, std::string(255, 'a')}, {2, "b"}}));
}

TEST(NodeListFile, AWholeListIsReadAsItIs) {
  support::Scratch scratch;
  std::string text(3 * kStretchBlock + 5, 'x');
  text[7] = '\r';
  support::WriteFile(scratch.Path("NODELIST.233"), text);
  std::string read;
  ASSERT_EQ(ReadListText(scratch.Path("NODELIST.233"), read), 0);
  EXPECT_EQ(read, text);
  EXPECT_EQ(ReadListText(scratch.Path("NODELIST.240"), read), 2);  // file not found
}

}  // namespace
}  // namespace nodelist
