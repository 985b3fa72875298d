#pragma once
// A small tmpfs for the tests of a full or read-only disk: mounted on a directory (made when
// missing) and unmounted when it goes. Mounting needs root; `mounted` says whether it worked.
#include <filesystem>
#include <string>

namespace support {

struct SmallTmpfs {
  // `size` as mount takes it: "64k", "1m".
  SmallTmpfs(const std::filesystem::path& directory, const std::string& size);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  // Makes the mounted file system read-only; false when that is not possible.
  bool RemountReadOnly() const;

  std::filesystem::path path;
  bool mounted = false;
};

}  // namespace support
