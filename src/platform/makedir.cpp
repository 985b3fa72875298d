// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makedir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"

namespace platform {

namespace {
// The usual permissions less the umask, as for new files.
constexpr mode_t kNewDirectoryMode = 0777;

// The alias is forgotten while the descriptor is still open: once it is closed, the system may
// hand the same number to another open, and the /proc path would then lead there. Setting `fd` to
// -1 makes a second call do nothing; `path` and `name` keep their text.
void Release(HeldDirectory& held) {
  if (held.fd >= 0) {
    ForgetIoAlias(held.path);
    close(held.fd);
    held.fd = -1;
  }
}

}  // namespace

int MakeDirectory(std::string_view name) {
  const std::string path = DiskPathOfNew(name);
  if (mkdir(path.c_str(), kNewDirectoryMode) != 0) {
    // Saved at once, because ParentDirectoryMissing makes system calls of its own that can
    // overwrite errno.
    const int error = errno;
    if (error == ENOENT && ParentDirectoryMissing(name)) {
      return NoteIoFailure(kIoPathNotFound, ProgramPath(path), error);
    }
    return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kWrite), ProgramPath(path), error);
  }
  return kIoOk;
}

HeldDirectory::HeldDirectory(HeldDirectory&& other) noexcept
    : path(std::move(other.path)), name(std::move(other.name)), fd(other.fd) {
  // The descriptor has one owner: with -1 left behind, the destructor of the emptied object closes
  // nothing.
  other.fd = -1;
}

HeldDirectory& HeldDirectory::operator=(HeldDirectory&& other) noexcept {
  // Without this test a move onto itself would close the very descriptor it is meant to keep.
  if (this != &other) {
    Release(*this);
    path = std::move(other.path);
    name = std::move(other.name);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

HeldDirectory::~HeldDirectory() {
  Release(*this);
}

int HoldRealDirectory(std::string_view name, HeldDirectory& held) {
  // Lets go of whatever `held` had before, so that every failure below leaves it empty with `fd`
  // at -1.
  held = HeldDirectory{};
  const std::string path = DiskPath(name);
  // O_NOFOLLOW concerns the last component only; links among the directories above it are still
  // followed. O_CLOEXEC keeps the descriptor out of programs started later.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return NoteIoFailure(
        error == ENOENT ? kIoPathNotFound : DosCodeFromErrno(error, IoDirection::kOther),
        ProgramPath(path), error);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    close(fd);
    return NoteIoFailure(kIoPathNotFound, ProgramPath(path), ENOTDIR);
  }
  held.fd = fd;
  held.name = std::string(name);
  if (!EndsWithSeparator(held.name)) {
    held.name += kSeparator;
  }
  // The descriptor's own name in /proc leads to the directory it holds, not to what its name
  // leads to now; it is taken only when it is seen to lead there.
  const std::string own = "/proc/self/fd/" + std::to_string(fd) + "/";
  // Device and inode together identify a directory. The separator at the end of `own` makes stat
  // go through to the directory; where /proc is not mounted the call fails and the plain name
  // serves instead.
  struct stat reached;
  if (stat(own.c_str(), &reached) == 0 && reached.st_dev == info.st_dev &&
      reached.st_ino == info.st_ino) {
    held.path = own;
    NoteIoAlias(held.path, held.name);
  } else {
    held.path = held.name;
  }
  return kIoOk;
}

bool DirectoryExists(std::string_view name) {
  struct stat info;
  return stat(DiskPath(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
