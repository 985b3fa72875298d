// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// For the unit tests of forwarding: a scratch directory with the clock fixed, a listing of
// its tree, the message most tests send, a disk that is full to the last block, the
// little-endian word of the FidoNet formats, and the reader of stored messages of the test
// support (written from FTS-0001 alone).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forward/netmail.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "support/files.h"
#include "support/ftn.h"
#include "support/scratch.h"
#include "support/tmpfs.h"

namespace forward {

using Names = std::vector<std::string>;

// 5 March 1996, a Tuesday, 09:07:03.50.
inline constexpr platform::DateTime kTestClock{1996, 3, 5, 2, 9, 7, 3, 50};

inline std::string Word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

using support::ReadStoredMessage;
using support::StoredMessage;

class ForwardTest : public support::ScratchTest {
 protected:
  void SetUp() override { platform::SetClockForTest(kTestClock); }
  void TearDown() override {
    platform::SetClockForTest(std::nullopt);
    platform::SetLargestFreeBlockForTest(std::nullopt);
    mounts_.clear();
  }

  // Every name under `sub` of the scratch directory, relative to it, sorted; directories end
  // in '/'.
  Names Listing(const std::string& sub = "") const {
    Names names;
    const std::filesystem::path top = At(sub);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
      const std::string name = entry.path().lexically_relative(top).string();
      names.push_back(entry.is_directory() ? name + "/" : name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A node's NodeDiff attach from 2:280/5 to 2:280/1, stamped with the test clock.
  static NetmailMessage Message(const std::string& text) {
    NetmailMessage message = NewNetmailMessage(2048);
    message.fromName = "Sysop Five";
    message.toName = "Node One";
    message.subject = "/fido/in/NODEDIFF.A52";
    message.orig = {2, 280, 5, 0};
    message.dest = {2, 280, 1, 0};
    message.attribute = kAttributeFileAttached;
    message.text = text;
    StampDate(message);
    return message;
  }

  // Mounts a 64 KiB tmpfs on the directory `sub` (made here); false where that is not possible.
  bool MountSmallDisk(const std::string& sub) {
    auto disk = std::make_unique<support::SmallTmpfs>(At(sub), "64k");
    if (!disk->mounted) {
      mountProblem_ = disk->whyNot;
      return false;
    }
    mounts_.push_back(std::move(disk));
    return true;
  }

  // Fills the disk of the directory `sub` to its last block with the file `sub`/filler.
  void FillDisk(const std::string& sub) const {
    const int fd = ::open(At(sub + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

  std::vector<std::unique_ptr<support::SmallTmpfs>> mounts_;
  std::string mountProblem_;  // why MountSmallDisk could not mount
};

}  // namespace forward
