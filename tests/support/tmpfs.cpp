#include "support/tmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

namespace support {

SmallTmpfs::SmallTmpfs(const std::filesystem::path& directory, const std::string& size)
    : path(directory) {
  std::filesystem::create_directories(path);
  const std::string options = "size=" + size;
  mounted = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  if (mounted) {
    ::umount2(path.c_str(), MNT_DETACH);
  }
}

bool SmallTmpfs::RemountReadOnly() const {
  return mounted && ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace support
