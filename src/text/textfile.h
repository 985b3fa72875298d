// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Buffered text files: the NodeList and NodeDiff line rules over a block buffer. A file has a
// 128-byte default buffer of its own; AssignSizedBuffer (buffers.h) attaches a larger block.
// Reading and writing work on whole blocks: no system call and no heap allocation per line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/commit.h"
#include "platform/files.h"

namespace text {

inline constexpr std::size_t kFullBufferSize = 32764;
inline constexpr std::size_t kDefaultBufferSize = 128;
inline constexpr std::size_t kMaxLineLength = 255;
// A look at a file's header lines reads at most its first 64 KiB: a NodeList line holds at most
// 255 characters, so a header's lines end far within them, and a file of gigabytes without a
// CR is not read through to find that its first line never ends.
inline constexpr std::int64_t kHeaderLookSize = 64 * 1024;

enum class TextState { kClosed, kReading, kWriting };

// How a line ends. NodeList rules: a line ends at CR, an LF right after it belongs to the line
// end, a lone LF is an ordinary character. General text rules (tickets, templates): CR, LF or
// CR LF end a line. In both, Ctrl-Z ends the file and at most 255 characters are kept.
enum class LineRules { kNodeList, kGeneralText };

struct TextFile {
  std::string name;
  TextState state = TextState::kClosed;
  LineRules rules = LineRules::kNodeList;
  platform::File handle;
  std::array<char, kDefaultBufferSize> defaultBuffer{};
  std::unique_ptr<char[]> sizedBlock;  // set while a sized buffer is attached
  std::size_t bufferSize = kDefaultBufferSize;
  std::size_t position = 0;  // next byte to read or write in the block in hand
  std::size_t end = 0;       // end of the valid data when reading
  bool endReached = false;   // Ctrl-Z met, or the file is exhausted
  int pendingError = 0;      // a read error met while testing for the end, reported next
  // Reading: the block in hand is `data` [0, end), the buffer. Ctrl-Z
  // is looked for in it once, a stretch at a time as the readers come to it: `ctrlZ` is where
  // the first one found stands (`end` while none is), none stands before `ctrlZSearched`.
  const char* data = nullptr;
  std::size_t ctrlZ = 0;
  std::size_t ctrlZSearched = 0;
  // Reading: at most `readLimit` bytes of the file are read (-1: all of it), `readSoFar` so far;
  // `lookCut` is set when the limit, and not the file, ended the reading.
  std::int64_t readLimit = -1;
  std::int64_t readSoFar = 0;
  bool lookCut = false;
  // Set before CreateText for a file that will be forced to disk: what is written is handed to
  // the disk every few megabytes, so the final sync finds little left to wait for.
  // Such a file is written through a larger block, written out whole, so every write covers
  // whole, aligned pages.
  bool writeBack = false;
  std::unique_ptr<char[]> gathered;  // set while such a file is open for writing
  std::int64_t written = 0;          // bytes written to the file since it was created
  std::int64_t writeBackFrom = 0;    // the first byte not yet handed to the disk
  // Writing: a running checksum of the bytes from file offset `foldFrom` on, formed over each
  // block as it is written out (FoldWritten forms it up to the last byte written). Set after
  // CreateText; `folded` starts at 0.
  std::uint16_t (*fold)(std::uint16_t, std::string_view) = nullptr;
  std::uint16_t folded = 0;
  std::int64_t foldFrom = 0;
  std::size_t foldedInBlock = 0;  // bytes of the block in hand already folded
};

// The file's own buffer: the sized block, or the default buffer.
char* BufferOf(TextFile& file);

// Gives the file a name; the file stays closed and keeps its buffer.
void AssignText(TextFile& file, std::string_view name, LineRules rules = LineRules::kNodeList);
// Open for reading (read-only), create for writing (replacing a file of that name), close.
// Each answers a DOS I/O result code. Closing a writing file writes out the buffer first.
[[nodiscard]] int OpenTextRead(TextFile& file);
[[nodiscard]] int CreateText(TextFile& file);
// Creates the file under a temporary name of `finalName` (platform::CreateTemporary), which is
// its name until CommitText gives it `finalName`.
[[nodiscard]] int CreateTextTemporary(TextFile& file, std::string_view finalName,
                                      std::string_view suffix);
[[nodiscard]] int CloseText(TextFile& file);
// Opens the file for a look at its header lines, through its own buffer: the reads take at
// most the first kHeaderLookSize bytes, after which the file reads as ended and `lookCut` is
// set. The lines read are those OpenTextRead gives, as long as they end within the look.
[[nodiscard]] int OpenTextReadHeader(TextFile& file);
// After a look whose lines ended within it (`lookCut` clear): the reads go on to the file's
// end, as after OpenTextRead.
void EndHeaderLook(TextFile& file);
inline bool IsOpen(const TextFile& file) {
  return file.state != TextState::kClosed;
}

// Appends `count` bytes to `line`, as many as fit in the 255 characters a line keeps.
void AppendKept(std::string& line, const char* bytes, std::size_t count);

// Reads one line by the file's rules into `line` (at most 255 characters; the rest of a longer
// line is skipped). At the end of the file `line` is empty and the result is 0.
[[nodiscard]] int ReadLine(TextFile& file, std::string& line);
// The same, for the hot path: `line` views the buffer when the line lies wholly in it, else
// `scratch`, which holds the line. Valid until the next operation on the file.
[[nodiscard]] int ReadLineView(TextFile& file, std::string_view& line, std::string& scratch);
// True when the end has been reached (nothing but a Ctrl-Z or nothing at all remains).
bool TextEof(TextFile& file);

// Whole lines at the reading position that may be copied byte for byte: each ends in CR LF,
// holds at most 255 characters and stands before any Ctrl-Z, so reading it by the line rules
// and writing it with CR LF gives the same bytes. Takes at most `maxLines` of them, all in the
// block in hand, answers their bytes (valid until the next operation on the file) and sets
// `lines`. An empty answer with `lines` 0 when the next line is no such line, or does not lie
// whole in the block: the caller reads that one by the line rules.
[[nodiscard]] int TakeWholeLines(TextFile& file, std::int64_t maxLines, std::string_view& bytes,
                                 std::int64_t& lines);

// Writes text without a line end, and a line with CR LF.
[[nodiscard]] int WriteText(TextFile& file, std::string_view text);
[[nodiscard]] int WriteLine(TextFile& file, std::string_view line);
// Brings `file.folded` up to the last byte written, also those still in the block.
void FoldWritten(TextFile& file);
// Writes out the buffer; CommitText forces the file to disk.
[[nodiscard]] int FlushText(TextFile& file);
// Commits a file created under a temporary name (platform::CommitFile): its buffer is written
// out, its time set when `time` is given, and it takes `finalName` once it is on disk. The file
// is closed afterwards, whatever the outcome; a failure before the rename erases it.
[[nodiscard]] platform::CommitResult CommitText(TextFile& file, std::string_view finalName,
                                                std::optional<std::uint32_t> time);

}  // namespace text
