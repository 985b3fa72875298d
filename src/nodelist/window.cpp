// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/window.h"

#include <algorithm>
#include <cstring>

#include "platform/iocodes.h"

namespace nodelist {

// Holds one unbroken stretch of a list in memory, addressed by offsets in the list while the bytes
// themselves may move. A file's window starts empty and gains a block with each ReadMore, which
// drops unwanted bytes or grows the buffer when room runs short. A window on a text is complete
// from the start and owns no bytes.
ListWindow::~ListWindow() {
  if (platform::IsOpen(file)) {
    (void)platform::Close(file);
  }
}

int OpenWindow(ListWindow& window, std::string_view name) {
  window.capacity = 2 * kWindowRead;
  window.buffer = std::make_unique<char[]>(window.capacity);
  window.data = window.buffer.get();
  window.start = window.filled = window.linesEnd = 0;
  window.atEnd = false;
  return platform::OpenRead(window.file, name);
}

void WindowOnText(ListWindow& window, std::string_view text) {
  window.buffer.reset();
  window.capacity = text.size();
  window.data = text.data();
  window.start = 0;
  window.filled = static_cast<std::int64_t>(text.size());
  // Makes ReadMore return at once, so it never touches the buffer, which is null here.
  window.atEnd = true;
  window.linesEnd = window.filled;
}

int ReadMore(ListWindow& window, std::int64_t keep) {
  if (window.atEnd) {
    return platform::kIoOk;
  }
  const auto used = static_cast<std::size_t>(window.filled - window.start);
  if (window.capacity - used < kWindowRead) {
    const auto dropped =
        static_cast<std::size_t>(std::clamp(keep, window.start, window.filled) - window.start);
    // With 256 KiB of capacity and 200 KiB used, dropping 100 leaves 156 free, enough for a 128
    // KiB read; dropping 50 leaves 106, so the window doubles.
    if (window.capacity - (used - dropped) < kWindowRead) {
      // Everything in the window is still wanted: it grows.
      const std::size_t grown = 2 * window.capacity;
      if (grown > kLargestWindow) {
        return platform::kIoHeapOverflow;
      }
      auto buffer = std::make_unique<char[]>(grown);
      std::memcpy(buffer.get(), window.data + dropped, used - dropped);
      window.buffer = std::move(buffer);
      window.capacity = grown;
    } else {
      // The kept bytes may overlap their new place, which memcpy does not allow.
      std::memmove(window.buffer.get(), window.data + dropped, used - dropped);
    }
    window.data = window.buffer.get();
    window.start += static_cast<std::int64_t>(dropped);
  }
  std::size_t got = 0;
  char* const to = window.buffer.get() + (window.filled - window.start);
  if (const int code = platform::Read(window.file, to, kWindowRead, got); code != platform::kIoOk) {
    return code;
  }
  const std::int64_t before = window.filled;
  window.filled += static_cast<std::int64_t>(got);
  window.atEnd = got == 0;
  if (window.atEnd) {
    window.linesEnd = window.filled;
    return platform::kIoOk;
  }
  // The last line end lies in what was just read, or it is the one found before (a CR that
  // ended the bytes before counts once the byte after it is known).
  for (std::int64_t end = window.filled; end >= std::max(before, window.start + 1); --end) {
    const char c = *At(window, end - 1);
    // If a read ends with a CR at offset 99, that CR waits; when the next begins with LF, the line
    // ends at 101, otherwise at 100 unless a later end is found.
    if (c == '\n' || (c == '\r' && end < window.filled)) {
      window.linesEnd = end;
      break;
    }
  }
  return platform::kIoOk;
}

}  // namespace nodelist
