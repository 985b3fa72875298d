// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"
#include "platform/signals.h"

namespace platform {
namespace {

// Takes an exclusive lock on a file, making the file when there is none, and hands the open
// descriptor to the caller's File once the lock is held. The lock lasts as long as that descriptor
// stays open. Opening and waiting go on after a signal unless a stop was requested, and a failure
// is noted before its code is returned.
constexpr mode_t kLockFileMode = 0666;

int OpenLockFile(const std::string& resolved) {
  int fd;
  do {
    // A symbolic link as the last part of the name fails the open with ELOOP. O_CLOEXEC keeps a
    // program started by this run from holding the lock on.
    fd = open(resolved.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
  } while (fd < 0 && errno == EINTR && !BreakFlag());
  // On a local file system flock takes an exclusive lock through a read-only descriptor too, so an
  // existing lock file that this user may not write still serves.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    do {
      fd = open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !BreakFlag());
  }
  return fd;
}

}  // namespace

int LockExclusive(File& file, std::string_view name) {
  if (IsOpen(file)) {
    (void)Close(file);
  }
  const std::string resolved = DiskPath(name);
  const std::string shown = ProgramPath(resolved);
  const int fd = OpenLockFile(resolved);
  if (fd < 0) {
    // Copied at once, as the calls below may change errno.
    const int error = errno;
    if (error == ENOENT && ParentDirectoryMissing(name)) {
      return NoteIoFailure(kIoPathNotFound, shown, error);
    }
    return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kWrite), shown, error);
  }
  // The wait for the lock ends on a stop request, as every wait of the platform does.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR || BreakFlag()) {
      // Kept before close can overwrite it. After a stop request it is EINTR, which has no row in
      // the errno table and so becomes 162.
      const int error = errno;
      close(fd);
      return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kOther), shown, error);
    }
  }
  file.fd = fd;
  file.path = shown;
  return kIoOk;
}

}  // namespace platform
