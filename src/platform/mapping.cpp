#include "platform/mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/iocodes.h"

namespace platform {

namespace {

#ifndef MADV_POPULATE_READ
constexpr int MADV_POPULATE_READ = 22;  // Linux 5.14; older headers lack the name
#endif

std::int64_t PageSize() {
  static const std::int64_t size = sysconf(_SC_PAGESIZE);
  return size;
}

}  // namespace

int MapFile(File& file, Mapping& mapping) {
  Unmap(mapping);
  std::int64_t size = 0;
  if (const int sized = Size(file, size); sized != kIoOk) {
    return sized;
  }
  if (size <= 0) {
    return kIoInvalidFunction;  // nothing to map
  }
  void* base = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file.fd, 0);
  if (base == MAP_FAILED) {
    return DosCodeFromErrno(errno, IoDirection::kRead);
  }
  // The file is read once from its start to its end.
  (void)madvise(base, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
  mapping.base = static_cast<const char*>(base);
  mapping.size = size;
  mapping.released = 0;
  return kIoOk;
}

int PrepareMapped(Mapping& mapping, std::int64_t offset, std::int64_t length) {
  if (!IsMapped(mapping) || offset < mapping.released || length <= 0 ||
      offset + length > mapping.size) {
    return kIoInvalidFunction;
  }
  const std::int64_t start = offset / PageSize() * PageSize();
  void* at = const_cast<char*>(mapping.base + start);
  while (madvise(at, static_cast<std::size_t>(offset + length - start), MADV_POPULATE_READ) != 0) {
    if (errno == EINTR) {
      continue;
    }
    if (errno == EINVAL) {
      return kIoOk;  // a kernel without it: the pages come in as they are read
    }
    // EFAULT: the file has become shorter than the map; EIO: the disk failed.
    return DosCodeFromErrno(errno == EFAULT ? EIO : errno, IoDirection::kRead);
  }
  return kIoOk;
}

void ReleaseMappedBefore(Mapping& mapping, std::int64_t offset) {
  if (!IsMapped(mapping)) {
    return;
  }
  const std::int64_t end = std::min(offset, mapping.size) / PageSize() * PageSize();
  if (end <= mapping.released) {
    return;
  }
  (void)munmap(const_cast<char*>(mapping.base + mapping.released),
               static_cast<std::size_t>(end - mapping.released));
  mapping.released = end;
}

void Unmap(Mapping& mapping) {
  if (IsMapped(mapping) && mapping.released < mapping.size) {
    (void)munmap(const_cast<char*>(mapping.base + mapping.released),
                 static_cast<std::size_t>(mapping.size - mapping.released));
  }
  mapping = Mapping{};
}

}  // namespace platform
