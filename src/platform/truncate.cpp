#include "platform/truncate.h"

#include <unistd.h>

#include <cerrno>

#include "platform/iocodes.h"
#include "platform/signals.h"

namespace platform {

int Truncate(File& file, std::int64_t length) {
  if (!IsOpen(file)) {
    return kIoFileNotOpen;
  }
  while (ftruncate(file.fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR || BreakFlag()) {
      return DosCodeFromErrno(errno, IoDirection::kWrite);
    }
  }
  return kIoOk;
}

}  // namespace platform
