/*
 * Sets a file's length through its descriptor and turns a failure's errno into a DOS result code,
 * noted with the path for later error messages.
 */
#include "platform/truncate.h"

#include <unistd.h>

#include <cerrno>

#include "platform/iocodes.h"
#include "platform/iofailure.h"

namespace platform {

int Truncate(File& file, std::int64_t length) {
  if (!IsOpen(file)) {
    return NoteIoFailure(kIoFileNotOpen, file.path, EBADF);
  }
  while (ftruncate(file.fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) {
      return NoteIoFailure(DosCodeFromErrno(errno, IoDirection::kWrite), file.path, errno);
    }
  }
  return kIoOk;
}

}  // namespace platform
