// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"
#include "platform/signals.h"

namespace platform {

namespace {

// Descriptors are never inherited by the programs the run starts.
constexpr int kNoInherit = O_CLOEXEC;
// A file the program creates is never written through a symbolic link at its name.
constexpr int kNewFileFlags = O_CREAT | O_NOFOLLOW;
// A name that another program takes between the removal and the creation is tried again this
// often before the creation gives up.
constexpr int kFreshAttempts = 8;

// An interrupted call is tried again unless a break asked the run to stop: then the operation
// fails, and the caller's check of its result ends the run.
bool RetryInterrupted(int error) {
  return error == EINTR && !BreakFlag();
}

// The code of a failed operation on `name`: a missing file whose directory is missing too is
// a missing path, as DOS tells the two apart.
int NameFailure(int error, std::string_view name, IoDirection direction) {
  const int code = error == ENOENT && ParentDirectoryMissing(name)
                       ? kIoPathNotFound
                       : DosCodeFromErrno(error, direction);
  return NoteIoFailure(code, NormalizeSeparators(name), error);
}

// The code of a failed operation on an open file.
int FileFailure(const File& file, int error, IoDirection direction) {
  return NoteIoFailure(DosCodeFromErrno(error, direction), file.path, error);
}

int NotOpen(const File& file) {
  return NoteIoFailure(kIoFileNotOpen, file.path, EBADF);
}

// 0 when the open descriptor is a regular file, which then waits for its reads and writes as
// usual again; otherwise the errno that says why it is refused (a directory is one, a FIFO, a
// device or a socket is not a file the program may open).
int RegularFileOnly(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    return errno;
  }
  if (!S_ISREG(info.st_mode)) {
    return S_ISDIR(info.st_mode) ? EISDIR : EPERM;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    return errno;
  }
  return 0;
}

// Only regular files are files: the open itself never waits (O_NONBLOCK, so a FIFO cannot
// hold it until a writer comes), and a FIFO, a device, a socket or a directory found at the name
// is refused as DOS refuses what is not a file. The flag is cleared again on a regular file.
int OpenResolved(File& file, std::string_view name, int flags, IoDirection direction,
                 unsigned newFileMode = kNewFileMode) {
  if (IsOpen(file)) {
    // A File holds one descriptor: opening it again closes the one it had, so none is left open.
    (void)Close(file);
  }
  const std::string resolved = DiskPath(name);
  int fd;
  do {
    fd = open(resolved.c_str(), flags | kNoInherit | O_NONBLOCK, static_cast<mode_t>(newFileMode));
  } while (fd < 0 && RetryInterrupted(errno));
  if (fd < 0) {
    // A link at the name of a file to be created (O_NOFOLLOW), or a FIFO or socket opened for
    // writing, is no regular file either.
    if ((errno == ELOOP && (flags & O_NOFOLLOW) != 0) || errno == ENXIO) {
      return NoteIoFailure(kIoAccessDenied, ProgramPath(resolved), errno);
    }
    return NameFailure(errno, name, direction);
  }
  if (const int refused = RegularFileOnly(fd); refused != 0) {
    close(fd);
    return NoteIoFailure(kIoAccessDenied, ProgramPath(resolved), refused);
  }
  file.fd = fd;
  file.path = ProgramPath(resolved);
  return kIoOk;
}

// The other entries of the directory of `target` whose names differ from its name only in
// case (its own exact name is not among them).
std::vector<std::string> CaseVariantsOf(const std::string& target) {
  std::vector<std::string> variants;
  const std::string directory = DirectoryPart(target);
  const std::string name = NamePart(target);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    return variants;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName != name && EqualIgnoringCase(entryName, name)) {
      variants.push_back(directory + std::string(entryName));
    }
  }
  closedir(dir);
  return variants;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The status of an open file, for its size and its time.
int StatusOf(File& file, struct stat& info) {
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  if (fstat(file.fd, &info) != 0) {
    return FileFailure(file, errno, IoDirection::kOther);
  }
  return kIoOk;
}

timespec TimespecFromDosTime(std::uint32_t packed) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(UnixTimeFromDosTime(packed));
  return time;
}

// sync_file_range is only a request about timing; a pipe, a device or a file system without
// it (EINVAL, ESPIPE, ENOSYS) loses nothing, since Sync forces the data out in any case.
int RangeWriteBack(File& file, std::int64_t offset, std::int64_t length, unsigned flags) {
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  while (sync_file_range(file.fd, static_cast<off_t>(offset), static_cast<off_t>(length), flags) !=
         0) {
    if (RetryInterrupted(errno)) {
      continue;
    }
    if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS) {
      return kIoOk;
    }
    return FileFailure(file, errno, IoDirection::kWrite);
  }
  return kIoOk;
}

// A descriptor closed without a caller to hear of it: a failure here notes nothing.
void Release(File& file) {
  if (IsOpen(file)) {
    close(file.fd);
    file.fd = -1;
  }
}

}  // namespace

File::File(File&& other) noexcept : fd(other.fd), path(std::move(other.path)) {
  other.fd = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Release(*this);
    fd = other.fd;
    path = std::move(other.path);
    other.fd = -1;
  }
  return *this;
}

File::~File() {
  Release(*this);
}

int OpenRead(File& file, std::string_view name) {
  return OpenResolved(file, name, O_RDONLY, IoDirection::kRead);
}

// The name resolves to an existing case variant first, so that variant is what is truncated
// and no second file that differs only in case comes to exist.
int Create(File& file, std::string_view name) {
  return OpenResolved(file, name, O_RDWR | kNewFileFlags | O_TRUNC, IoDirection::kWrite);
}

int CreateExclusive(File& file, std::string_view name) {
  return OpenResolved(file, name, O_RDWR | kNewFileFlags | O_EXCL, IoDirection::kWrite);
}

// unlink removes a link itself and never its target; a directory at the name stays and makes
// the creation fail.
int CreateFresh(File& file, std::string_view name) {
  int result = kIoAccessDenied;
  for (int attempt = 0; attempt < kFreshAttempts && result == kIoAccessDenied; ++attempt) {
    if (unlink(DiskPath(name).c_str()) != 0 && errno != ENOENT) {
      return NameFailure(errno, name, IoDirection::kWrite);
    }
    result = CreateExclusive(file, name);
  }
  return result;
}

int AppendOrCreate(File& file, std::string_view name, unsigned newFileMode) {
  return OpenResolved(file, name, O_WRONLY | O_APPEND | kNewFileFlags, IoDirection::kWrite,
                      newFileMode);
}

int Read(File& file, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  char* bytes = static_cast<char*>(buffer);
  while (got < size) {
    const ssize_t count = read(file.fd, bytes + got, size - got);
    if (count < 0) {
      if (RetryInterrupted(errno)) {
        continue;
      }
      return FileFailure(file, errno, IoDirection::kRead);
    }
    if (count == 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  return kIoOk;
}

// The first read is sized from the file's length, so a file that keeps it is read by one call
// (and one more that finds the end).
int ReadWhole(File& file, std::string& bytes, std::size_t largest) {
  constexpr std::size_t kGrowth = 64 * 1024;
  bytes.clear();
  std::int64_t size = 0;
  if (const int sized = Size(file, size); sized != kIoOk) {
    return sized;
  }
  // At most largest + 1 bytes in all, without an overflow for any `largest`.
  std::size_t chunk =
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), largest)) +
      1;
  while (true) {
    const std::size_t at = bytes.size();
    bytes.resize(at + chunk);
    std::size_t got = 0;
    const int result = Read(file, bytes.data() + at, chunk, got);
    bytes.resize(at + got);
    if (result != kIoOk || got < chunk || bytes.size() > largest) {
      return result;
    }
    chunk = std::min(kGrowth, largest - bytes.size()) + 1;
  }
}

int Write(File& file, const void* buffer, std::size_t size) {
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = write(file.fd, bytes + done, size - done);
    if (count < 0) {
      if (RetryInterrupted(errno)) {
        continue;
      }
      return FileFailure(file, errno, IoDirection::kWrite);
    }
    if (count == 0) {
      return NoteIoFailure(kIoDiskWrite, file.path, EIO);  // the device took nothing
    }
    done += static_cast<std::size_t>(count);
  }
  return kIoOk;
}

int Seek(File& file, std::int64_t position) {
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  if (lseek(file.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
    return FileFailure(file, errno, IoDirection::kOther);
  }
  return kIoOk;
}

int Position(File& file, std::int64_t& position) {
  position = 0;
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  const off_t where = lseek(file.fd, 0, SEEK_CUR);
  if (where < 0) {
    return FileFailure(file, errno, IoDirection::kOther);
  }
  position = where;
  return kIoOk;
}

int Size(File& file, std::int64_t& size) {
  size = 0;
  struct stat info;
  const int result = StatusOf(file, info);
  if (result == kIoOk) {
    size = info.st_size;
  }
  return result;
}

int Sync(File& file) {
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  while (fsync(file.fd) != 0) {
    if (RetryInterrupted(errno)) {
      continue;
    }
    if (errno == EINVAL || errno == EROFS) {
      return kIoOk;  // a device or pipe that keeps nothing to force out
    }
    return FileFailure(file, errno, IoDirection::kWrite);
  }
  return kIoOk;
}

int StartWriteBack(File& file, std::int64_t offset, std::int64_t length) {
  return RangeWriteBack(file, offset, length, SYNC_FILE_RANGE_WRITE);
}

int Close(File& file) {
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  const int fd = file.fd;
  file.fd = -1;
  // On Linux the descriptor is released even when close is interrupted, so EINTR is not
  // retried; a failure reports data that did not reach the disk.
  if (close(fd) != 0 && errno != EINTR) {
    return FileFailure(file, errno, IoDirection::kWrite);
  }
  return kIoOk;
}

int Erase(std::string_view name) {
  const std::string resolved = DiskPath(name);
  if (IsDirectory(resolved)) {
    return NoteIoFailure(kIoAccessDenied, ProgramPath(resolved), EISDIR);
  }
  if (unlink(resolved.c_str()) != 0) {
    return NameFailure(errno, name, IoDirection::kOther);
  }
  return kIoOk;
}

// The target keeps the name as built, in the directory as it exists on disk. The rename
// comes first, so a failed rename loses nothing; only then are the entries that differ from
// the new name only in case erased (the source, when it was one of them, no longer has its
// old name by then).
int Rename(std::string_view from, std::string_view to) {
  const std::string source = DiskPath(from);
  const std::string target = DiskPathOfNew(to);
  if (IsDirectory(source)) {
    return NoteIoFailure(kIoAccessDenied, ProgramPath(source), EISDIR);
  }
  if (rename(source.c_str(), target.c_str()) != 0) {
    const int error = errno;
    // The name the failure is about: the source when it is missing, else the target.
    struct stat info;
    const bool sourceMissing = error == ENOENT && stat(source.c_str(), &info) != 0;
    const std::string path = ProgramPath(sourceMissing ? source : target);
    if (error == ENOENT && (ParentDirectoryMissing(from) || ParentDirectoryMissing(to))) {
      return NoteIoFailure(kIoPathNotFound, path, error);
    }
    return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kOther), path, error);
  }
  for (const std::string& variant : CaseVariantsOf(target)) {
    if (!IsDirectory(variant) && unlink(variant.c_str()) != 0 && errno != ENOENT) {
      return NoteIoFailure(DosCodeFromErrno(errno, IoDirection::kOther), ProgramPath(variant),
                           errno);
    }
  }
  return kIoOk;
}

int SyncDirectory(std::string_view directory) {
  const std::string resolved = directory.empty() ? "." : DiskPath(directory);
  const int fd = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | kNoInherit);
  if (fd < 0) {
    return NameFailure(errno, directory, IoDirection::kOther);
  }
  int result = kIoOk;
  while (fsync(fd) != 0) {
    if (RetryInterrupted(errno)) {
      continue;
    }
    if (errno != EINVAL) {
      result =
          NoteIoFailure(DosCodeFromErrno(errno, IoDirection::kWrite), ProgramPath(resolved), errno);
    }
    break;
  }
  close(fd);
  return result;
}

int GetFileTime(File& file, std::uint32_t& packed) {
  packed = 0;
  struct stat info;
  const int result = StatusOf(file, info);
  if (result == kIoOk) {
    packed = DosTimeFromUnixTime(info.st_mtim.tv_sec);
  }
  return result;
}

int GetFileTime(std::string_view name, std::uint32_t& packed) {
  packed = 0;
  struct stat info;
  if (stat(DiskPath(name).c_str(), &info) != 0) {
    return NameFailure(errno, name, IoDirection::kOther);
  }
  packed = DosTimeFromUnixTime(info.st_mtim.tv_sec);
  return kIoOk;
}

// Only the last-write time is set; the access time is left as it is.
int SetFileTime(File& file, std::uint32_t packed) {
  if (!IsOpen(file)) {
    return NotOpen(file);
  }
  const timespec times[2] = {{0, UTIME_OMIT}, TimespecFromDosTime(packed)};
  if (futimens(file.fd, times) != 0) {
    return FileFailure(file, errno, IoDirection::kOther);
  }
  return kIoOk;
}

int SetFileTime(std::string_view name, std::uint32_t packed) {
  const timespec times[2] = {{0, UTIME_OMIT}, TimespecFromDosTime(packed)};
  if (utimensat(AT_FDCWD, DiskPath(name).c_str(), times, 0) != 0) {
    return NameFailure(errno, name, IoDirection::kOther);
  }
  return kIoOk;
}

bool IsRegularFile(std::string_view name) {
  struct stat info;
  return stat(DiskPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// 0 when this process may use `name` in `mode` (R_OK or W_OK; a directory is also searched),
// else the errno value that says why not.
int AccessError(std::string_view name, int mode) {
  const std::string resolved = DiskPath(name);
  struct stat info;
  const bool directory = stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return access(resolved.c_str(), directory ? mode | X_OK : mode) == 0 ? 0 : errno;
}

}  // namespace

int WriteAccessError(std::string_view name) {
  return AccessError(name, W_OK);
}

int ReadAccessError(std::string_view name) {
  return AccessError(name, R_OK);
}

bool OnReadOnlyFileSystem(std::string_view name) {
  return access(DiskPath(name).c_str(), W_OK) != 0 && errno == EROFS;
}

bool Exists(std::string_view name) {
  struct stat info;
  return stat(DiskPath(name).c_str(), &info) == 0;
}

int LookupError(std::string_view name) {
  struct stat info;
  return stat(DiskPath(name).c_str(), &info) == 0 ? 0 : errno;
}

namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return EntryKind::kRegularFile;
  }
  if (S_ISDIR(mode)) {
    return EntryKind::kDirectory;
  }
  if (S_ISLNK(mode)) {
    return EntryKind::kSymbolicLink;
  }
  if (S_ISFIFO(mode)) {
    return EntryKind::kFifo;
  }
  if (S_ISCHR(mode)) {
    return EntryKind::kCharacterDevice;
  }
  return S_ISBLK(mode) ? EntryKind::kBlockDevice : EntryKind::kSocket;
}

}  // namespace

std::vector<DirectoryEntry> EntriesRenameReplaces(std::string_view name) {
  const std::string target = DiskPathOfNew(name);
  std::vector<std::string> paths = CaseVariantsOf(target);
  paths.insert(paths.begin(), target);
  std::vector<DirectoryEntry> entries;
  for (const std::string& path : paths) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
      entries.push_back({ProgramPath(path), KindOf(info.st_mode)});
    }
  }
  return entries;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat first;
  struct stat second;
  return stat(DiskPath(a).c_str(), &first) == 0 && stat(DiskPath(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace platform
