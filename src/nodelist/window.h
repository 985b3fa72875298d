// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A list read through a window that slides along it: the bytes from the first one still wanted
// to the last one read stay in memory, so that two lists can be read side by side, and ahead,
// in memory that does not grow with the lists.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace nodelist {

// Each read of a window: the size of the reads of a list stretch by stretch (listfile.h).
inline constexpr std::size_t kWindowRead = 128 * 1024;
// A window holds no more: a line, or a look ahead, longer than this is refused.
inline constexpr std::size_t kLargestWindow = 64 * 1024 * 1024;

struct ListWindow {
  platform::File file;  // not open for a window on a text
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  const char* data = nullptr;  // the byte at offset `start` of the list
  std::int64_t start = 0;
  std::int64_t filled = 0;    // the offset just after the last byte read
  bool atEnd = false;         // the list has been read to its end
  std::int64_t linesEnd = 0;  // WholeLinesEnd, kept up to date by each read

  ListWindow() = default;
  ListWindow(const ListWindow&) = delete;
  ListWindow& operator=(const ListWindow&) = delete;
  ~ListWindow();
};

// Opens the list file `name` (CP437) for reading through a window. Answers a DOS I/O result code.
[[nodiscard]] int OpenWindow(ListWindow& window, std::string_view name);
// A window on a text in memory, all of it read already; the text must outlive the window.
void WindowOnText(ListWindow& window, std::string_view text);

// Reads the next block of the list into the window. Bytes before offset `keep` may leave it.
// Answers a DOS I/O result code: kIoHeapOverflow when the window would grow past
// kLargestWindow.
[[nodiscard]] int ReadMore(ListWindow& window, std::int64_t keep);

// The offset just after the last whole line in the window: after its line end (a CR at the end
// of what was read may be the first half of a CR LF, so it waits), or the end of the list.
inline std::int64_t WholeLinesEnd(const ListWindow& window) {
  return window.linesEnd;
}

// The byte at `offset`, which must lie in the window; a read may move it.
inline const char* At(const ListWindow& window, std::int64_t offset) {
  return window.data + (offset - window.start);
}

}  // namespace nodelist
