// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A small tmpfs for the tests of a full or read-only disk: mounted on a directory (made when
// missing) and unmounted when it goes. Mounting needs root; a developer who is not root gets
// it inside a user namespace of the test process's own with a mount namespace in it, as
// `unshare --user --map-root-user --mount` makes one, where the system allows that. `mounted`
// says whether it worked, and `whyNot` why it did not, for the test's skip message.
#include <filesystem>
#include <string>

namespace support {

struct SmallTmpfs {
  // `size` as mount takes it: "64k", "1m".
  SmallTmpfs(const std::filesystem::path& directory, const std::string& size);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  // Makes the mounted file system read-only, or writable again; false when that is not
  // possible.
  bool RemountReadOnly() const;
  bool RemountWritable() const;

  std::filesystem::path path;
  bool mounted = false;
  std::string whyNot;
};

}  // namespace support
