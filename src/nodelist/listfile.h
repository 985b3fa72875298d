// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading a NodeList file for its entries, read only: whole, or a stretch of whole lines at a
// time through one block, so that a list of any size is read in little memory.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "nodelist/lines.h"
#include "platform/files.h"

namespace nodelist {

// The block a list is read through: each read stays in the processor's caches, and reads of
// this size were the fastest here (bench/README.md).
inline constexpr std::size_t kStretchBlock = 128 * 1024;

struct ListFile {
  platform::File file;
  std::unique_ptr<char[]> block;
  std::size_t capacity = 0;
  std::size_t filled = 0;      // bytes of the block read
  std::size_t stretchEnd = 0;  // the end of the stretch last handed out
  bool atEnd = false;          // the file has been read to its end
  bool skipping = false;       // the rest of a line longer than the block is passed over
  bool pendingCr = false;      // the last stretch ended in a CR: an LF first is its line end
  LineCursor cursor;           // the stretch in hand; its line numbers run on from the last

  ListFile() = default;
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;
  ~ListFile();
};

// Opens the list `name` (CP437) for reading, through a block of `capacity` bytes (at least 256,
// so that a line longer than the block keeps its 255 characters). Answers a DOS I/O result code.
[[nodiscard]] int OpenList(ListFile& list, std::string_view name,
                           std::size_t capacity = kStretchBlock);
// Reads on: `list.cursor` holds the next stretch of whole lines and `more` is true, or the list
// has ended (at its end or at a Ctrl-Z) and `more` is false. Answers a DOS I/O result code.
[[nodiscard]] int NextStretch(ListFile& list, bool& more);
[[nodiscard]] int CloseList(ListFile& list);

// The whole of the list file `name`. Answers a DOS I/O result code.
[[nodiscard]] int ReadListText(std::string_view name, std::string& text);

}  // namespace nodelist
