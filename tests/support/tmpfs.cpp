// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/tmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace support {
namespace {

bool WriteProcFile(const char* name, const std::string& text) {
  const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Makes this process root of a user namespace of its own, with a mount namespace whose mounts
// stay private to it: what `unshare --user --map-root-user --mount` does for a command. Done
// once; the test processes are single-threaded, as unshare(2) requires for a user namespace.
// An empty answer means it worked, otherwise it says why not.
std::string EnterOwnMountNamespace() {
  static const std::string answer = []() -> std::string {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string(
                 "no right to mount here, and this system refuses a user namespace of our own (") +
             std::strerror(errno) +
             "; see the sysctls kernel.unprivileged_userns_clone, user.max_user_namespaces and "
             "kernel.apparmor_restrict_unprivileged_userns)";
    }
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string(
                 "no right to mount here, and the user namespace's id maps cannot be written (") +
             std::strerror(errno) + ")";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string(
                 "no right to mount here, and the new mount namespace cannot be made private (") +
             std::strerror(errno) + ")";
    }
    return {};
  }();
  return answer;
}

}  // namespace

SmallTmpfs::SmallTmpfs(const std::filesystem::path& directory, const std::string& size)
    : path(directory) {
  std::filesystem::create_directories(path);
  const std::string options = "size=" + size;
  const auto mount = [&] {
    return ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  };
  // Root of a user namespace without a mount namespace of its own may not mount either.
  mounted = ::geteuid() == 0 && mount();
  if (!mounted && (::geteuid() != 0 || errno == EPERM)) {
    whyNot = EnterOwnMountNamespace();
    if (!whyNot.empty()) {
      return;
    }
    mounted = mount();
  }
  if (!mounted) {
    whyNot = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
  }
}

SmallTmpfs::~SmallTmpfs() {
  if (mounted) {
    ::umount2(path.c_str(), MNT_DETACH);
  }
}

bool SmallTmpfs::RemountReadOnly() const {
  return mounted && ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool SmallTmpfs::RemountWritable() const {
  return mounted && ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, nullptr) == 0;
}

}  // namespace support
