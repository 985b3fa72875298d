// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/blocks.h"

#include <algorithm>
#include <string>

#include "platform/iocodes.h"

namespace forward {
namespace {

// Copies and searches files through one fixed-size buffer, so memory use does not grow with the
// file. The copy works on files its caller opened and leaves them open, passing back the first
// failing code; the search opens its own file and answers false for any failure.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

int CopyBlocks(platform::File& from, platform::File& to, std::int64_t length) {
  if (const int sought = platform::Seek(from, 0); sought != platform::kIoOk) {
    return sought;
  }
  std::string block(kBlockSize, '\0');
  for (std::int64_t left = length; left > 0;) {
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    std::size_t got = 0;
    if (const int read = platform::Read(from, block.data(), wanted, got); read != platform::kIoOk) {
      return read;
    }
    // A successful read of no bytes means the end came early; without this return `left` would
    // never fall and the loop would not end.
    if (got == 0) {
      return platform::kIoDiskRead;
    }
    if (const int written = platform::Write(to, block.data(), got); written != platform::kIoOk) {
      return written;
    }
    left -= static_cast<std::int64_t>(got);
  }
  return platform::kIoOk;
}

bool HoldsFrom(std::string_view path, std::int64_t from, std::string_view needle) {
  platform::File file;
  if (platform::OpenRead(file, path) != platform::kIoOk) {
    return false;
  }
  // Must come before the search: needle.size() - 1 would wrap around for an empty needle.
  if (needle.empty()) {
    (void)platform::Close(file);
    return true;
  }
  bool found = false;
  // Each block is searched with the end of the one before it, so that a needle across the
  // boundary is found.
  std::string window;
  std::string block(kBlockSize, '\0');
  std::size_t got = 0;
  if (platform::Seek(file, std::max<std::int64_t>(from, 0)) == platform::kIoOk) {
    while (!found && platform::Read(file, block.data(), block.size(), got) == platform::kIoOk &&
           got > 0) {
      window.append(block, 0, got);
      found = window.find(needle) != std::string::npos;
      // A 5-byte needle keeps 4 bytes: enough to complete a match begun here, too few to hold a
      // whole one.
      const std::size_t keep = std::min(window.size(), needle.size() - 1);
      window.erase(0, window.size() - keep);
    }
  }
  (void)platform::Close(file);
  return found;
}

}  // namespace forward
