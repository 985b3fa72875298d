// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makedir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"

namespace platform {

namespace {
// The usual permissions less the umask, as for new files.
constexpr mode_t kNewDirectoryMode = 0777;
}  // namespace

int MakeDirectory(std::string_view name) {
  const std::string path = DiskPathOfNew(name);
  if (mkdir(path.c_str(), kNewDirectoryMode) != 0) {
    const int error = errno;
    if (error == ENOENT && ParentDirectoryMissing(name)) {
      return NoteIoFailure(kIoPathNotFound, ProgramPath(path), error);
    }
    return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kWrite), ProgramPath(path), error);
  }
  return kIoOk;
}

int CheckRealDirectory(std::string_view name) {
  const std::string path = DiskPath(name);
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return NoteIoFailure(
        error == ENOENT ? kIoPathNotFound : DosCodeFromErrno(error, IoDirection::kOther),
        ProgramPath(path), error);
  }
  struct stat info;
  const bool directory = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close(fd);
  return directory ? kIoOk : NoteIoFailure(kIoPathNotFound, ProgramPath(path), ENOTDIR);
}

bool DirectoryExists(std::string_view name) {
  struct stat info;
  return stat(DiskPath(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
