// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of a run's own way of writing: a plain copy of a file made as the run writes a new
// list (reads of a pipeline buffer's size, whole aligned blocks of 256 KiB written, write-back
// started every MiB, then fsync, the rename from a temporary name and the directory's fsync),
// without any line handling or CRC. apply_bench.sh times it beside dd and the run.
//   copy_floor SOURCE TARGET
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kReadSize = 32764;
constexpr std::size_t kBlock = std::size_t{1} << 18;
constexpr long long kWriteBackStep = 1 << 20;

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, bytes, size);
    if (done <= 0) {
      return false;
    }
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copy_floor SOURCE TARGET\n");
    return 2;
  }
  const std::string target = argv[2];
  const std::string temporary = target + ".copy-new";
  const std::string directory = target.substr(0, target.rfind('/') + 1);
  const int in = open(argv[1], O_RDONLY);
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    std::perror("copy_floor");
    return 1;
  }
  std::vector<char> buffer(kReadSize);
  std::vector<char> block(kBlock);
  std::size_t filled = 0;
  long long written = 0;
  long long handedOn = 0;
  ssize_t got;
  while ((got = read(in, buffer.data(), buffer.size())) > 0) {
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t chunk = std::min(static_cast<std::size_t>(got) - at, kBlock - filled);
      std::memcpy(block.data() + filled, buffer.data() + at, chunk);
      filled += chunk;
      at += chunk;
      if (filled < kBlock) {
        continue;
      }
      if (!WriteAll(out, block.data(), filled)) {
        return 1;
      }
      written += static_cast<long long>(filled);
      filled = 0;
      if (written - handedOn >= kWriteBackStep) {
        (void)sync_file_range(out, handedOn, written - handedOn, SYNC_FILE_RANGE_WRITE);
        handedOn = written;
      }
    }
  }
  const int dir = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (got < 0 || !WriteAll(out, block.data(), filled) || fsync(out) != 0 || close(out) != 0 ||
      rename(temporary.c_str(), target.c_str()) != 0 || dir < 0 || fsync(dir) != 0) {
    std::perror("copy_floor");
    return 1;
  }
  close(dir);
  close(in);
  return 0;
}
