// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/iocodes.h"

#include <array>
#include <cerrno>
#include <cstddef>

namespace platform {

namespace {

// One errno value and the DOS code it stands for. EIO and the catch-all depend on the
// direction of the operation and are handled beside the table.
struct ErrnoCode {
  int error;
  int code;
};

// The choices beyond the obvious ones: a name that is too long or loops through symbolic
// links cannot lead to a file, as DOS says of a bad path (3); an existing name where a new one
// is required, a busy or non-empty entry, and a text file being executed cannot be opened
// as asked (5, as DOS answers for a file it may not replace); a request the file cannot serve
// (EINVAL, ENOTSUP) is a function the file does not offer (1); seeking on a pipe is a seek
// error (156); a missing or vanished device or network share is a drive not ready (152);
// running out of memory is a heap overflow (203) and a bad buffer address an invalid pointer
// (204).
constexpr std::array<ErrnoCode, 29> kErrnoTable = {{
    {ENOENT, kIoFileNotFound},     {ENOTDIR, kIoPathNotFound},    {ENAMETOOLONG, kIoPathNotFound},
    {ELOOP, kIoPathNotFound},      {EMFILE, kIoTooManyOpenFiles}, {ENFILE, kIoTooManyOpenFiles},
    {EACCES, kIoAccessDenied},     {EPERM, kIoAccessDenied},      {EISDIR, kIoAccessDenied},
    {EEXIST, kIoAccessDenied},     {ENOTEMPTY, kIoAccessDenied},  {EBUSY, kIoAccessDenied},
    {ETXTBSY, kIoAccessDenied},    {EBADF, kIoInvalidHandle},     {EXDEV, kIoNotSameDevice},
    {EROFS, kIoWriteProtected},    {ENOSPC, kIoDiskWrite},        {EDQUOT, kIoDiskWrite},
    {EFBIG, kIoDiskWrite},         {EINVAL, kIoInvalidFunction},  {ENOTSUP, kIoInvalidFunction},
    {ESPIPE, kIoSeekError},        {ENXIO, kIoDriveNotReady},     {ENODEV, kIoDriveNotReady},
    {ENOMEDIUM, kIoDriveNotReady}, {ESTALE, kIoDriveNotReady},    {ENOMEM, kIoHeapOverflow},
    {EFAULT, kIoInvalidPointer},   {ENOTBLK, kIoUnknownMedia},
}};

// The messages are found by their code, so no code may stand in two rows.
constexpr bool CodesAscend() {
  for (std::size_t i = 1; i < kDosResults.size(); ++i) {
    if (kDosResults[i - 1].code >= kDosResults[i].code) {
      return false;
    }
  }
  return kDosResults.front().code > kIoOk;
}
static_assert(CodesAscend(), "the DOS result codes must be listed once each, in ascending order");

}  // namespace

int DosCodeFromErrno(int error, IoDirection direction) {
  for (const ErrnoCode& entry : kErrnoTable) {
    if (entry.error == error) {
      return entry.code;
    }
  }
  // EIO and every other failure of the device: a read error on input, a write error on
  // output, a hardware failure otherwise.
  switch (direction) {
    case IoDirection::kRead:
      return kIoDiskRead;
    case IoDirection::kWrite:
      return kIoDiskWrite;
    case IoDirection::kOther:
      break;
  }
  return kIoHardwareFailure;
}

}  // namespace platform
