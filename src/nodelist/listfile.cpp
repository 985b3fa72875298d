// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/listfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/iocodes.h"
#include "text/textfile.h"

namespace nodelist {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';

// Where the last whole line of `data` ends: after its last LF, or after a CR whose next byte
// is there to tell that no LF follows; 0 when no line ends in it.
std::size_t WholeLinesEnd(const char* data, std::size_t size) {
  for (std::size_t k = size; k > 0; --k) {
    if (data[k - 1] == kLineFeed || (data[k - 1] == kCarriageReturn && k < size)) {
      return k;
    }
  }
  return 0;
}

int Fill(ListFile& list) {
  while (!list.atEnd && list.filled < list.capacity) {
    std::size_t got = 0;
    const int code =
        platform::Read(list.file, list.block.get() + list.filled, list.capacity - list.filled, got);
    if (code != platform::kIoOk) {
      return code;
    }
    list.filled += got;
    list.atEnd = got == 0;
  }
  return platform::kIoOk;
}

// Passes over the rest of a long line from the start of the block; answers where the next line
// starts, or `filled` when the line goes on past the block.
std::size_t SkipRestOfLine(ListFile& list) {
  const char* data = list.block.get();
  for (std::size_t k = 0; k < list.filled; ++k) {
    if (data[k] == kCtrlZ) {
      list.cursor.ctrlZ = true;
      return list.filled;
    }
    if (data[k] == kLineFeed || data[k] == kCarriageReturn) {
      list.skipping = false;
      list.pendingCr = data[k] == kCarriageReturn;
      return k + 1;
    }
  }
  return list.filled;
}

}  // namespace

ListFile::~ListFile() {
  if (platform::IsOpen(file)) {
    (void)platform::Close(file);
  }
}

int OpenList(ListFile& list, std::string_view name, std::size_t capacity) {
  capacity = std::max(capacity, text::kMaxLineLength + 1);
  list.block = std::make_unique<char[]>(capacity);
  list.capacity = capacity;
  list.filled = list.stretchEnd = 0;
  list.atEnd = list.skipping = list.pendingCr = false;
  list.cursor = LineCursor{};
  return platform::OpenRead(list.file, name);
}

int NextStretch(ListFile& list, bool& more) {
  more = false;
  char* data = list.block.get();
  while (!list.cursor.ctrlZ) {
    const std::size_t kept = list.filled - list.stretchEnd;
    std::memmove(data, data + list.stretchEnd, kept);
    list.filled = kept;
    list.stretchEnd = 0;
    if (const int code = Fill(list); code != platform::kIoOk) {
      return code;
    }
    std::size_t start = 0;
    if (list.pendingCr && list.filled > 0) {
      start = data[0] == kLineFeed ? 1 : 0;
      list.pendingCr = false;
    }
    if (list.skipping) {
      start = SkipRestOfLine(list);
      if (list.pendingCr && start < list.filled) {
        start += data[start] == kLineFeed ? 1 : 0;
        list.pendingCr = false;
      }
    }
    if (start == list.filled) {
      list.stretchEnd = start;
      if (list.atEnd) {
        return platform::kIoOk;
      }
      continue;
    }
    std::size_t end =
        list.atEnd ? list.filled : start + WholeLinesEnd(data + start, list.filled - start);
    if (end == start) {
      if (start > 0) {
        // Room is made for the rest of the line by the next round.
        list.stretchEnd = start;
        continue;
      }
      // A line longer than the block: its first characters are taken, the rest passed over.
      end = list.filled;
      list.pendingCr = data[end - 1] == kCarriageReturn;
      list.skipping = !list.pendingCr;
    }
    list.stretchEnd = end;
    list.cursor.next = data + start;
    list.cursor.end = data + end;
    more = true;
    return platform::kIoOk;
  }
  return platform::kIoOk;
}

int CloseList(ListFile& list) {
  return platform::Close(list.file);
}

int ReadListText(std::string_view name, std::string& text) {
  platform::File file;
  if (const int code = platform::OpenRead(file, name); code != platform::kIoOk) {
    return code;
  }
  // A list that grows while it is read is read to its end.
  const int code = platform::ReadWhole(file, text, SIZE_MAX);
  const int closed = platform::Close(file);
  return code != platform::kIoOk ? code : closed;
}

}  // namespace nodelist
