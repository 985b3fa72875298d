#pragma once
// For the unit tests of forwarding: a scratch directory with the clock fixed, a listing of
// its tree, the message most tests send, a disk that is full to the last block, the
// little-endian word of the FidoNet formats, and a reader of stored messages written from
// FTS-0001 alone.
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
#include "support/scratch.h"
#include "support/tmpfs.h"

namespace forward {

using Names = std::vector<std::string>;

// 5 March 1996, a Tuesday, 09:07:03.50.
inline constexpr platform::DateTime kTestClock{1996, 3, 5, 2, 9, 7, 3, 50};

inline std::string Word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A stored message as FTS-0001 lays it out: three text fields of 36, 36 and 72 bytes, the
// 20-byte date, then thirteen 16-bit little-endian words, then the NUL-terminated text.
struct StoredMessage {
  std::string fromUserName, toUserName, subject, dateTime;
  std::uint16_t timesRead, destNode, origNode, cost, origNet, destNet, destZone, origZone,
      destPoint, origPoint, replyTo, attribute, nextReply;
  std::string text;
  bool textTerminated;
};

// A file shorter than the header and the text's NUL reads as nullopt.
inline std::optional<StoredMessage> ReadStoredMessage(const std::string& bytes) {
  if (bytes.size() < 191u) {
    return std::nullopt;
  }
  const auto field = [&](std::size_t offset, std::size_t size) {
    const std::string raw = bytes.substr(offset, size);
    return raw.substr(0, raw.find('\0'));
  };
  const auto word = [&](std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      static_cast<unsigned char>(bytes[offset + 1]) << 8);
  };
  StoredMessage m;
  m.fromUserName = field(0, 36);
  m.toUserName = field(36, 36);
  m.subject = field(72, 72);
  m.dateTime = field(144, 20);
  m.timesRead = word(164);
  m.destNode = word(166);
  m.origNode = word(168);
  m.cost = word(170);
  m.origNet = word(172);
  m.destNet = word(174);
  m.destZone = word(176);
  m.origZone = word(178);
  m.destPoint = word(180);
  m.origPoint = word(182);
  m.replyTo = word(184);
  m.attribute = word(186);
  m.nextReply = word(188);
  const std::string rest = bytes.substr(190);
  m.text = rest.substr(0, rest.find('\0'));
  m.textTerminated = rest.size() == m.text.size() + 1;
  return m;
}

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
};

}  // namespace forward
