// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files: open, create, read and write blocks, seek, size, sync, close, erase, rename and
// file times. Every operation answers a DOS I/O result code (iocodes.h), 0 on success.
// Names resolve case-insensitively (paths.h); creating a file whose name exists in another
// case replaces that file. Only regular files open: a directory, a FIFO, a device or a socket
// at the name answers kIoAccessDenied at once, without waiting for a writer or reader. A file
// the program creates is never created or truncated through a symbolic link at its name.
// A break (signals.h) ends the retrying of an interrupted call: the operation then fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An open file owns its descriptor: it is moved, never copied, and closes the descriptor when
// it goes, so that no way out of a function leaves one open. Where the outcome of closing
// matters (a file written), Close answers it.
struct File {
  int fd = -1;
  std::string path;  // the name as resolved on disk, in the program's CP437

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();
};

inline bool IsOpen(const File& file) {
  return file.fd >= 0;
}

// Opens an existing file for reading only (so a read-only file can be read). A link to a
// regular file is followed.
[[nodiscard]] int OpenRead(File& file, std::string_view name);
// Creates a file for writing, replacing one of that name (in any case), empty. A link at the
// name answers kIoAccessDenied.
[[nodiscard]] int Create(File& file, std::string_view name);
// Creates a file for writing only when no file of that name (in any case) exists; an
// existing file, or a link, answers kIoAccessDenied.
[[nodiscard]] int CreateExclusive(File& file, std::string_view name);
// Creates an empty file for writing after removing whatever has the name: a leftover file or a
// link (the link goes, never its target). A name that another program takes again in between
// is tried a few times more; a directory at the name answers kIoAccessDenied.
[[nodiscard]] int CreateFresh(File& file, std::string_view name);
// The permissions of a file the program creates, less the umask: everyone's to read, as the
// mailers, compilers and tossers of other users read NodeLists, messages and packets.
inline constexpr unsigned kNewFileMode = 0666;
// Opens a file for appending at its end, creating it with `newFileMode` (less the umask) when
// it is missing; it is never truncated, and a link at the name answers kIoAccessDenied.
[[nodiscard]] int AppendOrCreate(File& file, std::string_view name,
                                 unsigned newFileMode = kNewFileMode);

// Reads `size` bytes, fewer only at the end of the file; `got` is what was read (0 at the
// end). EINTR is retried.
[[nodiscard]] int Read(File& file, void* buffer, std::size_t size, std::size_t& got);
// Reads the file from its position to its end into `bytes`, unless more than `largest` bytes
// follow: then `bytes` holds only the first largest + 1 of them, which tells the caller that the
// file is too long without reading it all. A file that grows meanwhile is read on to its end.
[[nodiscard]] int ReadWhole(File& file, std::string& bytes, std::size_t largest);
// Writes all `size` bytes; a short write answers kIoDiskWrite.
[[nodiscard]] int Write(File& file, const void* buffer, std::size_t size);
[[nodiscard]] int Seek(File& file, std::int64_t position);
[[nodiscard]] int Position(File& file, std::int64_t& position);
[[nodiscard]] int Size(File& file, std::int64_t& size);
// Forces the file's data to disk.
[[nodiscard]] int Sync(File& file);
// Starts writing the bytes [offset, offset + length) of the file to disk without waiting, so
// that a later Sync finds them on their way; a file or system that cannot do it answers 0, as
// Sync still forces everything out.
[[nodiscard]] int StartWriteBack(File& file, std::int64_t offset, std::int64_t length);
// Closes the file; closing a closed file answers kIoFileNotOpen.
[[nodiscard]] int Close(File& file);

[[nodiscard]] int Erase(std::string_view name);
// Renames `from` to `to`, replacing `to` and any file whose name differs from it only in case.
[[nodiscard]] int Rename(std::string_view from, std::string_view to);
// Forces the directory entries of `directory` to disk ("" is the current directory).
[[nodiscard]] int SyncDirectory(std::string_view directory);

// Last-write time as a packed DOS date-time (clock.h), local time.
[[nodiscard]] int GetFileTime(File& file, std::uint32_t& packed);
[[nodiscard]] int GetFileTime(std::string_view name, std::uint32_t& packed);
[[nodiscard]] int SetFileTime(File& file, std::uint32_t packed);
[[nodiscard]] int SetFileTime(std::string_view name, std::uint32_t packed);

// True when `name` exists and is a regular file (a symbolic link to one counts).
bool IsRegularFile(std::string_view name);
// True when `name` exists, of whatever kind (a symbolic link to nothing does not).
bool Exists(std::string_view name);
// 0 when `name` exists; otherwise the errno value that says why it is not seen: ENOENT or
// ENOTDIR when it is missing, EACCES when a directory on the way may not be searched.
int LookupError(std::string_view name);
// 0 when this process may write `name` (for a directory: make and erase files in it), else the
// errno value that says why not.
int WriteAccessError(std::string_view name);
// 0 when this process may read `name` (for a directory: list it and open its files), else the
// errno value that says why not.
int ReadAccessError(std::string_view name);
// True when `name` lies on a file system mounted read-only: no process may write there.
bool OnReadOnlyFileSystem(std::string_view name);
// True when both names exist and are one file or directory, under any spelling or link.
bool SameFile(std::string_view a, std::string_view b);

// What a directory entry is, a symbolic link not followed.
enum class EntryKind {
  kRegularFile,
  kDirectory,
  kSymbolicLink,
  kFifo,
  kCharacterDevice,
  kBlockDevice,
  kSocket,
};
struct DirectoryEntry {
  std::string path;  // in the program's CP437
  EntryKind kind = EntryKind::kRegularFile;
};
// The entries that Rename onto `name` takes: the entry of that very name and those whose names
// differ from it only in case, in the directory as it exists on disk, each with its kind (a link
// at the name is a link, whatever it points at). Empty when the name is free in every case.
std::vector<DirectoryEntry> EntriesRenameReplaces(std::string_view name);

}  // namespace platform
