// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/noreplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/paths.h"

namespace platform {

namespace {

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The target as it is to be written: the directory as it exists on disk, the name as built.
// Another entry whose name differs only in case counts as the name being taken, as it would
// on a file system that folds case; the exact name is refused by the rename or link itself,
// so no other program can slip in between.
int FreeTarget(std::string_view to, std::string& target) {
  const std::string normal = NormalizeSeparators(to);
  target = DiskPathOfNew(normal);
  if (EntryExists(DiskPath(normal))) {
    return NoteIoFailure(kIoFileExists, ProgramPath(target), EEXIST);
  }
  return kIoOk;
}

// The failure is noted on the target: the name the file was to get.
int Failure(int error, std::string_view from, std::string_view to) {
  const std::string target = NormalizeSeparators(to);
  if (error == EEXIST) {
    return NoteIoFailure(kIoFileExists, target, error);
  }
  if (error == ENOENT && (ParentDirectoryMissing(from) || ParentDirectoryMissing(to))) {
    return NoteIoFailure(kIoPathNotFound, target, error);
  }
  return NoteIoFailure(DosCodeFromErrno(error, IoDirection::kOther), target, error);
}

// Once the new name holds the file, a failure to remove the old name loses nothing: the file
// is complete under its new name, and the old one is only a second name of it.
int LinkResolved(const std::string& source, const std::string& target, std::string_view from,
                 std::string_view to) {
  if (link(source.c_str(), target.c_str()) != 0) {
    return Failure(errno, from, to);
  }
  (void)unlink(source.c_str());
  return kIoOk;
}

}  // namespace

int RenameNoReplace(std::string_view from, std::string_view to) {
  const std::string source = DiskPath(from);
  std::string target;
  if (const int result = FreeTarget(to, target); result != kIoOk) {
    return result;
  }
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return kIoOk;
  }
  // Network and older file systems do not know the flag; a hard link refuses an existing name
  // there just as well.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    return LinkResolved(source, target, from, to);
  }
  return Failure(errno, from, to);
}

int LinkNoReplace(std::string_view from, std::string_view to) {
  const std::string source = DiskPath(from);
  std::string target;
  if (const int result = FreeTarget(to, target); result != kIoOk) {
    return result;
  }
  return LinkResolved(source, target, from, to);
}

}  // namespace platform
