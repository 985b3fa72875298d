// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/outbound.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "forward/busy.h"
#include "forward/bytes.h"
#include "platform/clock.h"
#include "platform/commit.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/makedir.h"
#include "platform/paths.h"

namespace forward {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kTerminator{"\0\0", 2};
constexpr std::int64_t kPacketHeaderSize = 58;
// An accepted packet ends in three NUL bytes: the NUL that ends the last message's text (or
// the last header byte) and the terminator.
constexpr std::size_t kPacketEndSize = 3;
// FTS-0001 gives the names of a packed message 35 characters and the subject 71, each then
// ended by its NUL; tossers refuse longer ones.
constexpr std::size_t kPackedNameLength = 35;
constexpr std::size_t kPackedSubjectLength = 71;
// A new file whose name another program takes at the same moment is added to instead;
// twice taken means something there is not what it seems (a dangling link, say).
constexpr int kOpenAttempts = 2;

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// Where the destination's files lie and their name without extension.
struct OutboundPlace {
  std::string directory;
  std::string base;
};

// A point's files lie in its node's point directory. One that exists is used whatever the case
// of its name; a new one is made in lower case, the spelling the mailer looks for here.
std::string PointDirectory(std::string_view outboundPath, const std::string& nodeBase, bool make) {
  const std::string named = std::string(outboundPath) + nodeBase + ".PNT";
  if (platform::DirectoryExists(named)) {
    return platform::ResolveCase(named) + "/";
  }
  const std::string created = std::string(outboundPath) + LowerCase(nodeBase) + ".pnt";
  if (make) {
    (void)platform::MakeDirectory(created);  // a real problem shows in the file operations
  }
  return created + "/";
}

// The zone takes no part: destinations of every zone share the one outbound directory.
OutboundPlace PlaceOf(const FidoAddress& dest, std::string_view outboundPath, bool make) {
  const std::string nodeBase = HexWord(dest.net) + HexWord(dest.node);
  if (dest.point == 0) {
    return {std::string(outboundPath), nodeBase};
  }
  return {PointDirectory(outboundPath, nodeBase, make), "0000" + HexWord(dest.point)};
}

std::string BusyFlagOf(const OutboundPlace& place) {
  return place.directory + LowerCase(place.base) + ".bsy";
}

// Normal, crash or hold; hold beats crash.
char Flavour(std::uint32_t attribute) {
  char flavour = 'o';
  if ((attribute & kAttributeCrash) != 0) {
    flavour = 'c';
  }
  if ((attribute & kAttributeHold) != 0) {
    flavour = 'h';
  }
  return flavour;
}

std::string FlowFileName(const OutboundPlace& place, char flavour) {
  return place.base + "." + (flavour == 'o' ? 'f' : flavour) + "lo";
}

std::string PacketName(const OutboundPlace& place, char flavour) {
  return place.base + "." + flavour + "ut";
}

std::string PacketHeader(const FidoAddress& orig, const FidoAddress& dest,
                         const platform::DateTime& now) {
  std::string header;
  for (const int word : {int{orig.node}, int{dest.node}, now.year, now.month - 1, now.day, now.hour,
                         now.minute, now.second}) {
    PutWord(header, static_cast<std::uint16_t>(word));
  }
  PutWord(header, 0);  // baud
  PutWord(header, 2);  // packet type
  PutWord(header, orig.net);
  PutWord(header, dest.net);
  header += '\xFF';        // product code, low byte
  header += '\x01';        // revision, major
  header.append(8, '\0');  // no password
  PutWord(header, orig.zone);
  PutWord(header, dest.zone);
  PutWord(header, 0);  // auxNet
  PutWord(header, 0);  // capability word, copy: no type-2+ claimed
  header += '\xFF';    // product code, high byte
  header += '\x02';    // revision, minor
  PutWord(header, 0);  // capability word
  PutWord(header, orig.zone);
  PutWord(header, dest.zone);
  PutWord(header, orig.point);
  PutWord(header, dest.point);
  header.append(4, '\0');  // product data
  return header;
}

// The packed message, FTS-0001 type 2; its text has had the program's control lines put in.
std::string PackedMessage(const NetmailMessage& message) {
  std::string packed;
  for (const std::uint16_t word :
       {std::uint16_t{2}, message.orig.node, message.dest.node, message.orig.net, message.dest.net,
        static_cast<std::uint16_t>(message.attribute), message.cost}) {
    PutWord(packed, word);
  }
  PutTerminatedText(packed, message.dateTime, kDateTimeWidth);
  PutNulText(packed, message.toName, kPackedNameLength);
  PutNulText(packed, message.fromName, kPackedNameLength);
  PutNulText(packed, message.subject, kPackedSubjectLength);
  PutNulText(packed, TextOf(message), std::string_view::npos);
  return packed;
}

// The whole file `path` when it exists, read into `bytes`; `resolved` is its name on disk.
// kIoFileNotFound when there is none.
int ReadWhole(const std::string& path, std::string& bytes, std::string& resolved) {
  platform::File file;
  int result = platform::OpenRead(file, path);
  if (result != platform::kIoOk) {
    return result;
  }
  resolved = file.path;
  std::int64_t length = 0;
  result = platform::Size(file, length);
  std::size_t got = 0;
  if (result == platform::kIoOk) {
    bytes.assign(static_cast<std::size_t>(length), '\0');
    result = platform::Read(file, bytes.data(), bytes.size(), got);
  }
  if (result == platform::kIoOk && got != bytes.size()) {
    result = platform::kIoDiskRead;  // the file shrank under us
  }
  (void)platform::Close(file);
  return result;
}

// Writes `bytes` whole under a temporary name in `directory` and gives it `name` as `mode`
// says: a new file never replaces one (kIoFileExists when another program made it first), an
// updated one replaces exactly the file it was made from. Either way the name shows the old
// file or the whole new one at every moment, and the old one is never changed.
int CommitWhole(const std::string& directory, const std::string& name, std::string_view bytes,
                platform::CommitMode mode) {
  platform::File file;
  std::string temporary;
  int result = platform::CreateTemporaryFile(file, directory, temporary);
  if (result != platform::kIoOk) {
    return result;
  }
  result = platform::CommitFile(file, temporary, name, bytes, std::nullopt, mode).code;
  if (result == platform::kIoFileExists) {
    platform::AbandonFile(file, temporary);
  }
  return result;
}

// The flow file with the entry added; a file that does not end with a line end gets one
// first, so the entry has a line of its own.
int WithFlowLine(const std::string& old, const std::string& entry, std::string& updated) {
  updated = old;
  if (!old.empty() && old.back() != '\n') {
    updated += kCrLf;
  }
  updated += entry;
  return platform::kIoOk;
}

// The packet with the message added where its terminator stood, so that exactly one
// terminator ends it: a tosser stops at the first one and would never see a message after
// it. A packet that does not end as a packet ends is refused.
int WithPackedMessage(const std::string& old, const NetmailMessage& message, std::string& updated) {
  if (static_cast<std::int64_t>(old.size()) < kPacketHeaderSize) {
    return platform::kIoDiskRead;  // not even a whole header to read
  }
  if (old.compare(old.size() - kPacketEndSize, kPacketEndSize, std::string(kPacketEndSize, '\0')) !=
      0) {
    return kIoBadPacket;
  }
  updated = old.substr(0, old.size() - kTerminator.size()) + PackedMessage(message) +
            std::string(kTerminator);
  return platform::kIoOk;
}

// Adds to the file `path` when it exists, through a whole updated copy; creates it whole when
// it does not. A file that another program creates at the same moment is added to instead.
int AddOrCreate(const std::string& directory, const std::string& path,
                const std::function<int(const std::string&, std::string&)>& add,
                const std::function<std::string()>& whole) {
  int result = platform::kIoOk;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    std::string old;
    std::string resolved;
    result = ReadWhole(path, old, resolved);
    if (result == platform::kIoOk) {
      std::string updated;
      result = add(old, updated);
      if (result != platform::kIoOk) {
        return result;
      }
      return CommitWhole(directory, resolved, updated, platform::CommitMode::kUpdate);
    }
    if (result != platform::kIoFileNotFound) {
      return result;
    }
    result = CommitWhole(directory, path, whole(), platform::CommitMode::kNoReplace);
    if (result != platform::kIoFileExists) {
      return result;
    }
  }
  return result;
}

// The length of the file `path`, or -1 when there is none.
std::int64_t LengthOf(const std::string& path) {
  platform::File file;
  if (platform::OpenRead(file, path) != platform::kIoOk) {
    return -1;
  }
  std::int64_t length = -1;
  if (platform::Size(file, length) != platform::kIoOk) {
    length = -1;
  }
  (void)platform::Close(file);
  return length;
}

// What the write puts on disk, with the files' lengths before it.
state::PendingWrite IntentOf(const NetmailMessage& message, const OutboundPlace& place,
                             char flavour, bool flowLine, bool body) {
  state::PendingWrite intent;
  if (flowLine) {
    intent.flowFile = place.directory + FlowFileName(place, flavour);
    intent.flowLine = message.subject;
    intent.flowStart = LengthOf(intent.flowFile);
  }
  if (body) {
    intent.packet = place.directory + PacketName(place, flavour);
    intent.packetStart = LengthOf(intent.packet);
    intent.msgId = MsgIdOf(message);
  }
  return intent;
}

int WriteFlowAndPacket(const NetmailMessage& message, const OutboundPlace& place, char flavour,
                       const FidoAddress& ownerAddress, bool body, const OutboundWrite& how) {
  const bool flowLine = (message.attribute & kAttributeFileAttached) != 0 && !how.flowLineWritten;
  if ((flowLine || body) && how.beforeWriting) {
    if (const int told = how.beforeWriting(IntentOf(message, place, flavour, flowLine, body));
        told != platform::kIoOk) {
      return told;
    }
  }
  if (flowLine) {
    const std::string entry = message.subject + std::string(kCrLf);
    const int result = AddOrCreate(
        place.directory, place.directory + FlowFileName(place, flavour),
        [&](const std::string& old, std::string& updated) {
          return WithFlowLine(old, entry, updated);
        },
        [&] { return entry; });
    if (result != platform::kIoOk) {
      return result;
    }
  }
  if (body) {
    const int result = AddOrCreate(
        place.directory, place.directory + PacketName(place, flavour),
        [&](const std::string& old, std::string& updated) {
          return WithPackedMessage(old, message, updated);
        },
        [&] {
          return PacketHeader(ownerAddress, message.dest, platform::Now()) +
                 PackedMessage(message) + std::string(kTerminator);
        });
    if (result != platform::kIoOk) {
      return result;
    }
  }
  return how.afterWriting ? how.afterWriting() : platform::kIoOk;
}

// The whole file `path` when it can be read.
std::optional<std::string> Contents(const std::string& path) {
  std::string bytes;
  std::string resolved;
  if (ReadWhole(path, bytes, resolved) != platform::kIoOk) {
    return std::nullopt;
  }
  return bytes;
}

// Where a write's additions begin in a file that had `start` bytes before it (-1: none).
std::size_t AddedFrom(std::int64_t start, std::size_t back) {
  return start <= 0 ? 0 : static_cast<std::size_t>(start) - std::min<std::size_t>(back, start);
}

}  // namespace

int WriteOutbound(NetmailMessage& message, std::string_view outboundPath,
                  const FidoAddress& ownerAddress, std::string_view productId,
                  std::chrono::milliseconds busyWait, const OutboundWrite& how) {
  const OutboundPlace place = PlaceOf(message.dest, outboundPath, true);
  // A message without a body sends the file through the flow file alone.
  const bool body = CountBodyChars(message) != 0;
  StripControlLines(message);
  (void)AddControlLines(message, productId);  // without the lines the message still goes
  // The mailer rewrites or deletes the flow file at the end of a session: it must not be in
  // one with this destination while its files change.
  BusyFlag busy;
  const int taken = TakeBusyFlag(BusyFlagOf(place), productId, busyWait, busy);
  if (taken != platform::kIoOk) {
    return taken;
  }
  const int result =
      WriteFlowAndPacket(message, place, Flavour(message.attribute), ownerAddress, body, how);
  ReleaseBusyFlag(busy);
  return result;
}

std::string DestinationBusyFlag(const FidoAddress& dest, std::string_view outboundPath) {
  return BusyFlagOf(PlaceOf(dest, outboundPath, false));
}

bool IsFlowLineWritten(const state::PendingWrite& write) {
  const std::optional<std::string> bytes = Contents(write.flowFile);
  return bytes && static_cast<std::int64_t>(bytes->size()) > write.flowStart &&
         bytes->find(write.flowLine, AddedFrom(write.flowStart, 0)) != std::string::npos;
}

bool IsPacketWritten(const state::PendingWrite& write) {
  const std::optional<std::string> bytes = Contents(write.packet);
  if (!bytes || static_cast<std::int64_t>(bytes->size()) <= write.packetStart) {
    return false;
  }
  // The message went where the old terminator stood.
  return write.msgId.empty() ||
         bytes->find(MsgIdLine(write.msgId), AddedFrom(write.packetStart, kTerminator.size())) !=
             std::string::npos;
}

}  // namespace forward
