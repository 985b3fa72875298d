#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"

namespace platform {
namespace {

constexpr mode_t kLockFileMode = 0666;

int OpenLockFile(const std::string& resolved) {
  int fd;
  do {
    fd = open(resolved.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    do {
      fd = open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  return fd;
}

}  // namespace

int LockExclusive(File& file, std::string_view name) {
  if (IsOpen(file)) {
    (void)Close(file);
  }
  const std::string resolved = ResolveCase(name);
  const int fd = OpenLockFile(resolved);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && ParentDirectoryMissing(name)) {
      return NoteIoFailure(kIoPathNotFound, resolved, error);
    }
    return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kWrite), resolved, error);
  }
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int error = errno;
      close(fd);
      return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kOther), resolved, error);
    }
  }
  file.fd = fd;
  file.path = resolved;
  return kIoOk;
}

}  // namespace platform
