// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/outbound.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forward/blocks.h"
#include "forward/busy.h"
#include "forward/bytes.h"
#include "platform/clock.h"
#include "platform/commit.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/iofailure.h"
#include "platform/makedir.h"
#include "platform/paths.h"
#include "platform/search.h"

namespace forward {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kTerminator{"\0\0", 2};
constexpr std::int64_t kPacketHeaderSize = 58;
// The header's packet type word, 2 in every FTS-0001 packet (type 2, 2+ and 2.2 alike).
constexpr std::size_t kPacketTypeOffset = 18;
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

// Where the destination's files lie and their name without extension: `directory` by name, as
// the record and the sysop see it, and `handle`, the same directory as the write reaches it:
// through the zone and point directories held since they were checked, so that a link put at
// one of their names meanwhile takes nothing of the write elsewhere.
struct OutboundPlace {
  std::string directory;
  std::string handle;
  std::string base;
  platform::HeldDirectory zone;
  platform::HeldDirectory point;
};

// A directory of the outbound made for the mailer (a zone's, a point's) in the directory that
// the write reaches as `parent`: one named `leaf` in any case is used, a new one is made as
// `created` spells it. Answers its name there. With `make` it must be a directory itself, and
// is held in `held`: the outbound belongs to the mailer's user, and a link there would send
// every file of the destination where the link points. And its name must be on disk in `parent`
// before anything written in it counts as done, or a power cut takes the directory and all that
// was written in it: `parent` is synced whoever made it, since a run stopped before its own sync
// leaves a directory that looks no different. `result` says why not.
std::string OutboundDirectory(const std::string& parent, const std::string& leaf,
                              const std::string& created, bool make, platform::HeldDirectory& held,
                              int& result) {
  std::string name = created;
  if (platform::DirectoryExists(parent + leaf)) {
    name = platform::NamePart(platform::ResolveCase(parent + leaf));
  } else if (make) {
    (void)platform::MakeDirectory(parent + created);  // one made meanwhile is as good
  }
  if (make) {
    result = platform::HoldRealDirectory(parent + name, held);
    if (result == platform::kIoOk) {
      result = platform::SyncDirectory(parent);
    }
  }
  return name;
}

// Steps from `place` into its subdirectory `leaf` (or `created`): by name, and, with `make`,
// through the subdirectory held in `held`.
void EnterDirectory(OutboundPlace& place, const std::string& leaf, const std::string& created,
                    bool make, platform::HeldDirectory& held, int& result) {
  const std::string name = OutboundDirectory(place.handle, leaf, created, make, held, result);
  place.directory += name + "/";
  place.handle = make && result == platform::kIoOk ? held.path : place.directory;
}

// The zone's three (or more) lower-case hexadecimal digits that end its directory's name.
std::string ZoneExtension(std::uint16_t zone) {
  std::array<char, 8> digits{};
  std::snprintf(digits.data(), digits.size(), ".%03x", unsigned{zone});
  return digits.data();
}

// The outbound without its last separator, when a zone directory can stand beside it.
std::optional<std::string> MainDirectoryName(std::string_view outboundPath) {
  std::string name = platform::NormalizeSeparators(outboundPath);
  while (!name.empty() && name.back() == platform::kSeparator) {
    name.pop_back();
  }
  const std::string last = platform::NamePart(name);
  if (last.empty() || last == "." || last == "..") {
    return std::nullopt;
  }
  return name;
}

// The directory of a destination's node: the outbound itself for the main zone, the system's
// own, and for any other zone the zone's directory beside it (outbound.539 for zone 1337).
// A zone of 0 is no zone and counts as the main one.
void EnterZoneDirectory(OutboundPlace& place, std::uint16_t zone, std::uint16_t mainZone,
                        std::string_view outboundPath, bool make, int& result) {
  place.directory = std::string(outboundPath);
  place.handle = place.directory;
  if (zone == mainZone || zone == 0 || mainZone == 0) {
    return;
  }
  const std::optional<std::string> main = MainDirectoryName(outboundPath);
  if (!main) {
    result = platform::NoteIoFailure(platform::kIoPathNotFound, outboundPath, ENOENT);
    return;
  }
  place.directory = platform::DirectoryPart(*main);
  place.handle = place.directory;
  const std::string name = platform::NamePart(*main) + ZoneExtension(zone);
  EnterDirectory(place, name, name, make, place.zone, result);
}

// True when `directory` is one name below `parent` (both ending in a separator). The names are
// only text: one that leads back out ("out/../elsewhere/") is no directory of the outbound.
bool IsOneNameBelow(std::string_view directory, std::string_view parent) {
  if (!directory.starts_with(parent) || directory.size() < parent.size() + 2 ||
      directory.back() != platform::kSeparator) {
    return false;
  }
  const std::string_view name =
      directory.substr(parent.size(), directory.size() - parent.size() - 1);
  return name != "." && name != ".." && name.find(platform::kSeparator) == std::string_view::npos;
}

// The zone directory beside the outbound that `directory` is or lies in, ending in a separator;
// empty when it lies in none.
std::string ZoneDirectoryOf(std::string_view directory, std::string_view outboundPath) {
  const std::optional<std::string> main = MainDirectoryName(outboundPath);
  if (!main || !directory.starts_with(*main + ".")) {
    return {};
  }
  const std::size_t from = main->size() + 1;
  const std::size_t end = directory.find(platform::kSeparator, from);
  if (end == std::string_view::npos || end - from < 3) {
    return {};
  }
  const std::string_view digits = directory.substr(from, end - from);
  if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
    return {};
  }
  return std::string(directory.substr(0, end + 1));
}

// With `make`, the zone and point directories are made when missing, held, and `result` says
// whether they can be written into. A point's files lie in its node's point directory, a new
// one in lower case, the spelling the mailer looks for here.
OutboundPlace PlaceOf(const FidoAddress& dest, std::string_view outboundPath,
                      std::uint16_t mainZone, bool make, int& result) {
  result = platform::kIoOk;
  OutboundPlace place;
  EnterZoneDirectory(place, dest.zone, mainZone, outboundPath, make, result);
  const std::string nodeBase = HexWord(dest.net) + HexWord(dest.node);
  place.base = nodeBase;
  if (dest.point == 0 || result != platform::kIoOk) {
    return place;
  }
  EnterDirectory(place, nodeBase + ".PNT", LowerCase(nodeBase) + ".pnt", make, place.point, result);
  place.base = "0000" + HexWord(dest.point);
  return place;
}

// The flag in the directory `directory` (by name or as the write reaches it).
std::string BusyFlagOf(const std::string& directory, const OutboundPlace& place) {
  return directory + LowerCase(place.base) + ".bsy";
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

// Writes `bytes` whole under a temporary name in `directory` and gives it the new name `name`,
// which it never replaces: kIoFileExists when another program made it first. The name shows
// nothing or the whole new file at every moment.
int CreateWhole(const std::string& directory, const std::string& name, std::string_view bytes) {
  platform::File file;
  std::string temporary;
  int result = platform::CreateTemporaryFile(file, directory, temporary);
  if (result != platform::kIoOk) {
    return result;
  }
  result = platform::CommitFile(file, temporary, name, bytes, std::nullopt,
                                platform::CommitMode::kNoReplace)
               .code;
  if (result == platform::kIoFileExists) {
    platform::AbandonFile(file, temporary);
  }
  return result;
}

// How an existing file is brought up to date: its first `keep` bytes stay and `tail` follows.
struct Update {
  std::int64_t keep = 0;
  std::string tail;
};
// Looks at the existing file `old` of `length` bytes and says how it is updated, or answers why
// it is not.
using Updater = std::function<int(platform::File& old, std::int64_t length, Update& update)>;

// `size` bytes of `file` from `position` into `bytes`.
int ReadAt(platform::File& file, std::int64_t position, std::size_t size, std::string& bytes) {
  bytes.assign(size, '\0');
  std::size_t got = 0;
  int result = platform::Seek(file, position);
  if (result == platform::kIoOk) {
    result = platform::Read(file, bytes.data(), bytes.size(), got);
  }
  if (result == platform::kIoOk && got != size) {
    result = platform::kIoDiskRead;  // the file shrank under us
  }
  return result;
}

// The updated copy of `old` under a temporary name in `directory`, copied a block at a time,
// replaces exactly the file it was made from, so the name shows the old file or the whole new
// one at every moment and the old one is never changed.
int UpdateCopy(const std::string& directory, platform::File& old, const Updater& update) {
  std::int64_t length = 0;
  if (const int sized = platform::Size(old, length); sized != platform::kIoOk) {
    return sized;
  }
  if (length > kLargestOutboundFile) {
    return kIoBadPacket;
  }
  Update how;
  if (const int looked = update(old, length, how); looked != platform::kIoOk) {
    return looked;
  }
  platform::File copy;
  std::string temporary;
  if (const int created = platform::CreateTemporaryFile(copy, directory, temporary);
      created != platform::kIoOk) {
    return created;
  }
  if (const int copied = CopyBlocks(old, copy, how.keep); copied != platform::kIoOk) {
    platform::AbandonFile(copy, temporary);
    return copied;
  }
  return platform::CommitFile(copy, temporary, old.path, how.tail, std::nullopt,
                              platform::CommitMode::kUpdate)
      .code;
}

// The flow file with the entry added; a file that does not end with a line end gets one
// first, so the entry has a line of its own.
Updater WithFlowLine(const std::string& entry) {
  return [entry](platform::File& old, std::int64_t length, Update& update) {
    update.keep = length;
    update.tail = entry;
    if (length == 0) {
      return platform::kIoOk;
    }
    std::string last;
    const int read = ReadAt(old, length - 1, 1, last);
    if (read == platform::kIoOk && last != "\n") {
      update.tail = std::string(kCrLf) + entry;
    }
    return read;
  };
}

// The packet with the message added where its terminator stood, so that exactly one
// terminator ends it: a tosser stops at the first one and would never see a message after
// it. A packet whose header is not a type-2 header, or that does not end as a packet ends, is
// refused.
Updater WithPackedMessage(const std::string& packed) {
  return [packed](platform::File& old, std::int64_t length, Update& update) {
    if (length < kPacketHeaderSize) {
      return platform::kIoDiskRead;  // not even a whole header to read
    }
    std::string header;
    std::string end;
    int read = ReadAt(old, 0, static_cast<std::size_t>(kPacketHeaderSize), header);
    if (read == platform::kIoOk) {
      read = ReadAt(old, length - static_cast<std::int64_t>(kPacketEndSize), kPacketEndSize, end);
    }
    if (read != platform::kIoOk) {
      return read;
    }
    if (header.compare(kPacketTypeOffset, 2, std::string("\x02\0", 2)) != 0 ||
        end != std::string(kPacketEndSize, '\0')) {
      return kIoBadPacket;
    }
    update.keep = length - static_cast<std::int64_t>(kTerminator.size());
    update.tail = packed + std::string(kTerminator);
    return platform::kIoOk;
  };
}

// Adds to the file `path` when it exists, through an updated copy; creates it whole when it
// does not. A file that another program creates at the same moment is added to instead.
int AddOrCreate(const std::string& directory, const std::string& path, const Updater& update,
                const std::function<std::string()>& whole) {
  int result = platform::kIoOk;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    platform::File old;
    result = platform::OpenRead(old, path);
    if (result == platform::kIoOk) {
      result = UpdateCopy(directory, old, update);
      (void)platform::Close(old);
      return result;
    }
    if (result != platform::kIoFileNotFound) {
      return result;
    }
    result = CreateWhole(directory, path, whole());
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

// What the write puts on disk, by name, with the files' lengths before it.
WriteIntent IntentOf(const NetmailMessage& message, const OutboundPlace& place, char flavour,
                     bool flowLine, bool body) {
  WriteIntent intent;
  if (flowLine) {
    intent.flowFile = place.directory + FlowFileName(place, flavour);
    intent.flowLine = message.subject;
    intent.flowStart = LengthOf(place.handle + FlowFileName(place, flavour));
  }
  if (body) {
    intent.packet = place.directory + PacketName(place, flavour);
    intent.packetStart = LengthOf(place.handle + PacketName(place, flavour));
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
    const int result = AddOrCreate(place.handle, place.handle + FlowFileName(place, flavour),
                                   WithFlowLine(entry), [&] { return entry; });
    if (result != platform::kIoOk) {
      return result;
    }
  }
  if (body) {
    const std::string packed = PackedMessage(message);
    const int result = AddOrCreate(
        place.handle, place.handle + PacketName(place, flavour), WithPackedMessage(packed), [&] {
          return PacketHeader(ownerAddress, message.dest, platform::Now()) + packed +
                 std::string(kTerminator);
        });
    if (result != platform::kIoOk) {
      return result;
    }
  }
  return how.afterWriting ? how.afterWriting() : platform::kIoOk;
}

// Where a write's additions begin in a file that had `start` bytes before it (-1: none).
std::size_t AddedFrom(std::int64_t start, std::size_t back) {
  return start <= 0 ? 0 : static_cast<std::size_t>(start) - std::min<std::size_t>(back, start);
}

}  // namespace

int WriteOutbound(NetmailMessage& message, std::string_view outboundPath,
                  const FidoAddress& ownerAddress, std::string_view productId,
                  std::chrono::milliseconds busyWait, const OutboundWrite& how) {
  int placed = platform::kIoOk;
  const OutboundPlace place = PlaceOf(message.dest, outboundPath, ownerAddress.zone, true, placed);
  if (placed != platform::kIoOk) {
    return placed;
  }
  // A message without a body sends the file through the flow file alone.
  const bool body = CountBodyChars(message) != 0;
  StripControlLines(message);
  (void)AddControlLines(message, productId);  // without the lines the message still goes
  // The mailer rewrites or deletes the flow file at the end of a session: it must not be in
  // one with this destination while its files change.
  BusyFlag busy;
  const int taken = TakeBusyFlag(BusyFlagOf(place.handle, place), productId, busyWait, busy);
  if (taken != platform::kIoOk) {
    return taken;
  }
  const int written =
      WriteFlowAndPacket(message, place, Flavour(message.attribute), ownerAddress, body, how);
  // The flag goes for good before the caller strikes the write from its record.
  const int released = ReleaseBusyFlag(busy);
  return written != platform::kIoOk ? written : released;
}

std::string DestinationBusyFlag(const FidoAddress& dest, std::string_view outboundPath,
                                std::uint16_t mainZone) {
  int unused = platform::kIoOk;
  const OutboundPlace place = PlaceOf(dest, outboundPath, mainZone, false, unused);
  return BusyFlagOf(place.directory, place);
}

bool IsOutboundSubdirectory(std::string_view directory, std::string_view outboundPath) {
  const std::string normal = platform::NormalizeSeparators(directory);
  const std::string outbound = platform::NormalizeSeparators(outboundPath);
  if (IsOneNameBelow(normal, outbound)) {
    return true;
  }
  const std::string zone = ZoneDirectoryOf(normal, outbound);
  return !zone.empty() && (normal == zone || IsOneNameBelow(normal, zone));
}

std::vector<std::string> OutboundDirectories(std::string_view outboundPath) {
  const std::string outbound = platform::NormalizeSeparators(outboundPath);
  std::vector<std::string> nodeDirectories{outbound};
  if (const std::optional<std::string> main = MainDirectoryName(outbound)) {
    const std::string mainName = platform::NamePart(*main);
    for (const platform::FoundFile& found : platform::FindDirectories(*main + ".*")) {
      // The search matched the name in any case; the platform resolves it so again.
      const std::string zone = *main + found.name.substr(mainName.size()) + "/";
      if (ZoneDirectoryOf(zone, outbound) == zone) {
        nodeDirectories.push_back(zone);
      }
    }
  }
  std::vector<std::string> directories;
  for (const std::string& nodeDirectory : nodeDirectories) {
    directories.push_back(nodeDirectory);
    for (const platform::FoundFile& found : platform::FindDirectories(nodeDirectory + "*.pnt")) {
      directories.push_back(nodeDirectory + found.name + "/");
    }
  }
  return directories;
}

bool IsFlowLineWritten(const WriteIntent& write) {
  return LengthOf(write.flowFile) > write.flowStart &&
         HoldsFrom(write.flowFile, static_cast<std::int64_t>(AddedFrom(write.flowStart, 0)),
                   write.flowLine);
}

bool IsPacketWritten(const WriteIntent& write) {
  // The message went where the old terminator stood.
  return LengthOf(write.packet) > write.packetStart &&
         (write.msgId.empty() ||
          HoldsFrom(write.packet,
                    static_cast<std::int64_t>(AddedFrom(write.packetStart, kTerminator.size())),
                    MsgIdLine(write.msgId)));
}

}  // namespace forward
