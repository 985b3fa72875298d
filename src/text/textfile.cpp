// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/textfile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/iocodes.h"
#include "platform/temporary.h"
#include "text/wholelines.h"

namespace text {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kCtrlZStretch = 4096;

// A file that will be synced is written in blocks of 256 KiB at offsets that are multiples
// of it, so the page cache holds it in large folios that are written out cheaply (the
// 32,764-byte buffer alone leaves writes that end inside a page: its sync took 1.8 times as
// long). Every 1 MiB written goes to the disk at once; on the benchmark's disk that left a
// fifth of the final sync, where waiting for earlier steps cost more than it saved.
constexpr std::size_t kGatherSize = std::size_t{1} << 18;
constexpr std::int64_t kWriteBackStep = std::int64_t{1} << 20;

void ResetBuffer(TextFile& file) {
  file.position = 0;
  file.end = 0;
  file.endReached = false;
  file.pendingError = 0;
  file.data = nullptr;
  file.ctrlZ = 0;
  file.ctrlZSearched = 0;
  file.readLimit = -1;
  file.readSoFar = 0;
  file.lookCut = false;
  file.written = 0;
  file.writeBackFrom = 0;
  file.gathered.reset();
  file.fold = nullptr;
  file.folded = 0;
  file.foldFrom = 0;
  file.foldedInBlock = 0;
}

// The block being written: the gathering block of a file that has one, else the buffer.
char* WriteBlock(TextFile& file) {
  return file.gathered ? file.gathered.get() : BufferOf(file);
}

std::size_t WriteCapacity(const TextFile& file) {
  return file.gathered ? kGatherSize : file.bufferSize;
}

// Hands each full step written to the disk at once, so the disk works while the run goes on.
// A failure here is not reported: the final sync forces every byte out and reports what went
// wrong.
void HandToDisk(TextFile& file) {
  const std::int64_t step = file.written - file.writeBackFrom;
  if (!file.writeBack || step < kWriteBackStep) {
    return;
  }
  (void)platform::StartWriteBack(file.handle, file.writeBackFrom, step);
  file.writeBackFrom = file.written;
}

int WriteOut(TextFile& file, const char* bytes, std::size_t size) {
  const int result = platform::Write(file.handle, bytes, size);
  if (result == platform::kIoOk) {
    file.written += static_cast<std::int64_t>(size);
    HandToDisk(file);
  }
  return result;
}

// Reads the next block into the whole buffer, or as much of it as the read limit leaves. At the
// end of the file, or of the limit, endReached is set.
int FillBuffer(TextFile& file) {
  file.position = 0;
  file.end = 0;
  file.ctrlZ = 0;
  file.ctrlZSearched = 0;
  std::size_t size = file.bufferSize;
  if (file.readLimit >= 0) {
    const std::int64_t left = file.readLimit - file.readSoFar;
    if (left <= 0) {
      file.data = BufferOf(file);
      file.endReached = true;
      file.lookCut = true;
      return platform::kIoOk;
    }
    size = std::min(size, static_cast<std::size_t>(left));
  }
  std::size_t got = 0;
  const int result = platform::Read(file.handle, BufferOf(file), size, got);
  if (result != platform::kIoOk) {
    return result;
  }
  file.readSoFar += static_cast<std::int64_t>(got);
  file.data = BufferOf(file);
  file.end = got;
  file.ctrlZ = file.end;
  file.ctrlZSearched = 0;
  if (file.end == 0) {
    file.endReached = true;
  }
  return platform::kIoOk;
}

// The first Ctrl-Z of the block in [from, until), or `until` when there is none. Ctrl-Z is
// rare: each stretch of the block is looked at once, several lines at a time, and the span
// scanner sees it in the same pass as the line ends.
std::size_t CtrlZBefore(TextFile& file, std::size_t from, std::size_t until) {
  if (until > file.ctrlZSearched && file.ctrlZ == file.end) {
    const std::size_t begin = std::max(from, file.ctrlZSearched);
    const std::size_t to = std::min(file.end, std::max(until, begin + kCtrlZStretch));
    const void* found = std::memchr(file.data + begin, kCtrlZ, to - begin);
    file.ctrlZSearched = to;
    if (found) {
      file.ctrlZ = static_cast<std::size_t>(static_cast<const char*>(found) - file.data);
    }
  }
  return std::min(file.ctrlZ, until);
}

// True when there is a byte to look at; fills the buffer when it is used up. A read error is
// kept for the next read.
bool HaveByte(TextFile& file) {
  if (file.position < file.end) {
    return true;
  }
  if (file.endReached || file.pendingError != platform::kIoOk) {
    return false;
  }
  file.pendingError = FillBuffer(file);
  return file.pendingError == platform::kIoOk && file.position < file.end;
}

// The end of the line in the block from `from`: the first CR (or, by the general rules, LF)
// or the block's Ctrl-Z; `end` when the line goes on in the next block.
std::size_t FindLineStop(TextFile& file, std::size_t from) {
  const std::size_t size = file.end - from;
  const char* start = file.data + from;
  const void* cr = nullptr;
  if (file.rules == LineRules::kNodeList) {
    cr = std::memchr(start, kCarriageReturn, size);
  } else {
    const auto found = std::find_if(start, start + size,
                                    [](char c) { return c == kCarriageReturn || c == kLineFeed; });
    cr = found == start + size ? nullptr : found;
  }
  const std::size_t stop =
      cr ? from + static_cast<std::size_t>(static_cast<const char*>(cr) - start) : file.end;
  return CtrlZBefore(file, from, stop);
}

// After a CR: an LF right after it belongs to the line end. Buffer refills happen here.
void SkipLineFeedAfterCarriageReturn(TextFile& file) {
  if (HaveByte(file) && file.data[file.position] == kLineFeed) {
    ++file.position;
  }
}

// Opens the file for writing through `create`, which answers a DOS result code.
template <typename Creation>
int CreateTextWith(TextFile& file, Creation create) {
  if (IsOpen(file)) {
    (void)CloseText(file);
  }
  ResetBuffer(file);
  const int result = create();
  if (result == platform::kIoOk) {
    file.state = TextState::kWriting;
    if (file.writeBack) {
      // Short of memory the file is written through its buffer alone, as any other.
      file.gathered.reset(new (std::nothrow) char[kGatherSize]);
    }
  }
  return result;
}

// Fills the block when it is used up, so that a reader finds the next bytes in it.
int FillWhenUsedUp(TextFile& file) {
  if (file.state == TextState::kReading && file.pendingError == platform::kIoOk &&
      file.position == file.end && !file.endReached) {
    return FillBuffer(file);
  }
  return platform::kIoOk;
}

}  // namespace

void AppendKept(std::string& line, const char* bytes, std::size_t count) {
  const std::size_t room = kMaxLineLength - std::min(line.size(), kMaxLineLength);
  line.append(bytes, std::min(count, room));
}

char* BufferOf(TextFile& file) {
  return file.sizedBlock ? file.sizedBlock.get() : file.defaultBuffer.data();
}

void AssignText(TextFile& file, std::string_view name, LineRules rules) {
  file.name = std::string(name);
  file.rules = rules;
  ResetBuffer(file);
}

int OpenTextRead(TextFile& file) {
  if (IsOpen(file)) {
    (void)CloseText(file);
  }
  ResetBuffer(file);
  const int result = platform::OpenRead(file.handle, file.name);
  if (result == platform::kIoOk) {
    file.state = TextState::kReading;
  }
  return result;
}

int OpenTextReadHeader(TextFile& file) {
  const int result = OpenTextRead(file);
  if (result == platform::kIoOk) {
    file.readLimit = kHeaderLookSize;
  }
  return result;
}

void EndHeaderLook(TextFile& file) {
  file.readLimit = -1;
}

int CreateText(TextFile& file) {
  return CreateTextWith(file, [&] { return platform::Create(file.handle, file.name); });
}

int CreateTextTemporary(TextFile& file, std::string_view finalName, std::string_view suffix) {
  return CreateTextWith(
      file, [&] { return platform::CreateTemporary(file.handle, finalName, suffix, file.name); });
}

int CloseText(TextFile& file) {
  if (!IsOpen(file)) {
    return platform::kIoFileNotOpen;
  }
  int result = file.state == TextState::kWriting ? FlushText(file) : 0;
  const int closed = platform::Close(file.handle);
  if (result == platform::kIoOk) {
    result = closed;
  }
  file.state = TextState::kClosed;
  ResetBuffer(file);
  return result;
}

// The general reader: the line goes into `line`, across as many blocks as it takes.
int ReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (file.state != TextState::kReading) {
    return platform::kIoNotOpenForInput;
  }
  if (file.pendingError != platform::kIoOk) {
    const int error = file.pendingError;
    file.pendingError = 0;
    return error;
  }
  for (;;) {
    if (file.position == file.end) {
      if (file.endReached) {
        return platform::kIoOk;
      }
      const int result = FillBuffer(file);
      if (result != platform::kIoOk) {
        return result;
      }
      continue;
    }
    const std::size_t stop = FindLineStop(file, file.position);
    AppendKept(line, file.data + file.position, stop - file.position);
    file.position = stop;
    if (stop == file.end) {
      continue;  // the line goes on in the next block
    }
    const char terminator = file.data[stop];
    if (terminator == kCtrlZ) {
      // Ctrl-Z ends the file wherever it stands: nothing after it is ever read.
      file.endReached = true;
      file.end = file.position;
      return platform::kIoOk;
    }
    ++file.position;
    if (terminator == kCarriageReturn) {
      SkipLineFeedAfterCarriageReturn(file);
    }
    return platform::kIoOk;
  }
}

int ReadLineView(TextFile& file, std::string_view& line, std::string& scratch) {
  if (const int result = FillWhenUsedUp(file); result != platform::kIoOk) {
    line = {};
    return result;
  }
  // Fast path: the whole line and the byte after its CR lie in the block, with no Ctrl-Z before
  // the CR, so the view stays valid (no refill can happen before the caller is done with it).
  if (file.state == TextState::kReading && file.pendingError == platform::kIoOk &&
      file.rules == LineRules::kNodeList && file.position < file.end) {
    const char* start = file.data + file.position;
    const std::size_t size = file.end - file.position;
    const void* found = std::memchr(start, kCarriageReturn, size);
    if (found) {
      const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - start);
      if (cr + 1 < size &&
          CtrlZBefore(file, file.position, file.position + cr) == file.position + cr) {
        line = std::string_view(start, std::min(cr, kMaxLineLength));
        file.position += cr + 1;
        if (file.data[file.position] == kLineFeed) {
          ++file.position;
        }
        return platform::kIoOk;
      }
    }
  }
  const int result = ReadLine(file, scratch);
  line = scratch;
  return result;
}

int TakeWholeLines(TextFile& file, std::int64_t maxLines, std::string_view& bytes,
                   std::int64_t& lines) {
  bytes = {};
  lines = 0;
  if (const int result = FillWhenUsedUp(file); result != platform::kIoOk) {
    return result;
  }
  if (file.state != TextState::kReading || file.pendingError != platform::kIoOk ||
      file.rules != LineRules::kNodeList || maxLines <= 0 || file.position >= file.end) {
    return platform::kIoOk;
  }
  // Only lines before the block's Ctrl-Z, their LF included, qualify: the scan stops before a
  // Ctrl-Z itself, and where the block's is known already, it stops there.
  const char* start = file.data + file.position;
  const WholeLines found = ScanWholeLines(start, file.data + file.ctrlZ, maxLines);
  bytes = std::string_view(start, static_cast<std::size_t>(found.end - start));
  lines = found.lines;
  file.position += bytes.size();
  return platform::kIoOk;
}

bool TextEof(TextFile& file) {
  if (file.state != TextState::kReading) {
    return true;
  }
  if (!HaveByte(file)) {
    return file.pendingError == platform::kIoOk;
  }
  return file.data[file.position] == kCtrlZ;
}

int WriteText(TextFile& file, std::string_view text) {
  if (file.state != TextState::kWriting) {
    return platform::kIoNotOpenForOutput;
  }
  char* block = WriteBlock(file);
  const std::size_t capacity = WriteCapacity(file);
  while (!text.empty()) {
    if (file.position == capacity) {
      const int result = FlushText(file);
      if (result != platform::kIoOk) {
        return result;
      }
    }
    const std::size_t chunk = std::min(text.size(), capacity - file.position);
    std::memcpy(block + file.position, text.data(), chunk);
    file.position += chunk;
    text.remove_prefix(chunk);
  }
  return platform::kIoOk;
}

namespace {

// Room left in the block being written before it is written out.
std::size_t WriteRoom(const TextFile& file) {
  return file.state == TextState::kWriting ? WriteCapacity(file) - file.position : 0;
}

}  // namespace

void FoldWritten(TextFile& file) {
  if (file.fold == nullptr || file.state != TextState::kWriting) {
    return;
  }
  // Block byte i is file byte written + i.
  const std::int64_t skip = file.foldFrom - file.written;
  const std::size_t from =
      std::max(file.foldedInBlock, skip > 0 ? static_cast<std::size_t>(skip) : std::size_t{0});
  if (from < file.position) {
    file.folded =
        file.fold(file.folded, std::string_view(WriteBlock(file) + from, file.position - from));
  }
  file.foldedInBlock = std::max(file.foldedInBlock, file.position);
}

int WriteLine(TextFile& file, std::string_view line) {
  // The common case, line and CR LF fitting the block, is one copy and no call.
  if (file.state == TextState::kWriting && WriteRoom(file) >= line.size() + 2) {
    char* out = WriteBlock(file) + file.position;
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = kCarriageReturn;
    out[line.size() + 1] = kLineFeed;
    file.position += line.size() + 2;
    return platform::kIoOk;
  }
  const int result = WriteText(file, line);
  return result != platform::kIoOk ? result : WriteText(file, "\r\n");
}

int FlushText(TextFile& file) {
  if (file.state != TextState::kWriting) {
    return platform::kIoNotOpenForOutput;
  }
  if (file.position == 0) {
    return platform::kIoOk;
  }
  FoldWritten(file);
  const std::size_t size = file.position;
  file.position = 0;  // after a failure the block is dropped; the caller stops the run
  file.foldedInBlock = 0;
  return WriteOut(file, WriteBlock(file), size);
}

platform::CommitResult CommitText(TextFile& file, std::string_view finalName,
                                  std::optional<std::uint32_t> time) {
  platform::CommitResult result;
  if (const int flushed = FlushText(file); flushed != platform::kIoOk) {
    platform::AbandonFile(file.handle, file.name);
    result = platform::CommitResult{platform::CommitStep::kWrite, flushed};
  } else {
    result = platform::CommitFile(file.handle, file.name, finalName, {}, time);
  }
  file.state = TextState::kClosed;
  ResetBuffer(file);
  return result;
}

}  // namespace text
