#include "forward/outbound.h"

#include <cstdint>
#include <functional>
#include <string>

#include "forward/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/makedir.h"
#include "platform/noreplace.h"
#include "platform/paths.h"
#include "platform/staged.h"
#include "platform/truncate.h"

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
// A new file whose name another program takes at the same moment is appended to instead;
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
std::string PointDirectory(std::string_view outboundPath, const std::string& nodeBase) {
  const std::string named = std::string(outboundPath) + nodeBase + ".PNT";
  if (platform::DirectoryExists(named)) {
    return platform::ResolveCase(named) + "/";
  }
  const std::string created = std::string(outboundPath) + LowerCase(nodeBase) + ".pnt";
  (void)platform::MakeDirectory(created);  // a real problem shows in the file operations
  return created + "/";
}

// The zone takes no part: destinations of every zone share the one outbound directory.
OutboundPlace PlaceOf(const FidoAddress& dest, std::string_view outboundPath) {
  const std::string nodeBase = HexWord(dest.net) + HexWord(dest.node);
  if (dest.point == 0) {
    return {std::string(outboundPath), nodeBase};
  }
  return {PointDirectory(outboundPath, nodeBase), "0000" + HexWord(dest.point)};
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

// The packed message, FTS-0001 type 2, with the program's control lines in its text.
std::string PackedMessage(NetmailMessage& message, std::string_view productId) {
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
  StripControlLines(message);
  (void)AddControlLines(message, productId);  // without the lines the message still goes
  PutNulText(packed, TextOf(message), std::string_view::npos);
  return packed;
}

// Puts a file that held data back as it was: cut to its old length, the bytes it had from
// `from` on written back.
void RollBack(platform::File& file, std::int64_t from, std::string_view overwritten) {
  (void)platform::Truncate(file, from + static_cast<std::int64_t>(overwritten.size()));
  if (!overwritten.empty() && platform::Seek(file, from) == platform::kIoOk) {
    (void)platform::Write(file, overwritten.data(), overwritten.size());
  }
  (void)platform::Sync(file);
}

// Writes `bytes` into the open file from `from` on, over the `overwritten` bytes that stood
// there up to its end, and syncs; a failure rolls the file back. Closes the file. Once the
// data is synced, a failing close loses nothing of it.
int AppendOver(platform::File& file, std::int64_t from, std::string_view bytes,
               std::string_view overwritten) {
  int result = platform::Seek(file, from);
  if (result == platform::kIoOk) {
    result = platform::Write(file, bytes.data(), bytes.size());
  }
  if (result == platform::kIoOk) {
    result = platform::Sync(file);
  }
  if (result != platform::kIoOk) {
    RollBack(file, from, overwritten);
  }
  (void)platform::Close(file);
  return result;
}

// Reads the last `count` bytes of the open file of `length` bytes.
int ReadEnd(platform::File& file, std::int64_t length, std::size_t count, std::string& end) {
  end.assign(count, '\0');
  int result = platform::Seek(file, length - static_cast<std::int64_t>(count));
  std::size_t got = 0;
  if (result == platform::kIoOk) {
    result = platform::Read(file, end.data(), count, got);
  }
  if (result == platform::kIoOk && got != count) {
    result = platform::kIoDiskRead;  // the file shrank under us
  }
  return result;
}

// A new file: written whole, then named; kIoFileExists when another program made it first.
int CreateWhole(const std::string& directory, const std::string& path, std::string_view bytes) {
  std::string staged;
  int result = platform::StageFile(directory, bytes, staged);
  if (result == platform::kIoOk) {
    result = platform::PublishStaged(staged, path);
    if (result == platform::kIoFileExists) {
      platform::DiscardStaged(staged);
    }
  }
  return result;
}

// A flow file that does not end with a line end gets one first, so the entry has a line of
// its own.
int AppendFlowLine(platform::File& file, const std::string& entry) {
  std::int64_t length = 0;
  int result = platform::Size(file, length);
  std::string last;
  if (result == platform::kIoOk && length > 0) {
    result = ReadEnd(file, length, 1, last);
  }
  if (result != platform::kIoOk) {
    (void)platform::Close(file);
    return result;
  }
  const std::string line = (length > 0 && last != "\n") ? std::string(kCrLf) + entry : entry;
  return AppendOver(file, length, line, {});
}

int AppendToPacket(platform::File& file, NetmailMessage& message, std::string_view productId) {
  std::int64_t length = 0;
  int result = platform::Size(file, length);
  if (result == platform::kIoOk && length < kPacketHeaderSize) {
    result = platform::kIoDiskRead;  // not even a whole header to read
  }
  std::string end;
  if (result == platform::kIoOk) {
    result = ReadEnd(file, length, kPacketEndSize, end);
  }
  if (result == platform::kIoOk && end != std::string(kPacketEndSize, '\0')) {
    result = kIoBadPacket;
  }
  if (result != platform::kIoOk) {
    (void)platform::Close(file);
    return result;
  }
  // The new message starts where the old terminator stood, so exactly one terminator ends
  // the packet; a tosser stops at the first one and would never see a message after it.
  const std::int64_t from = length - static_cast<std::int64_t>(kTerminator.size());
  return AppendOver(file, from, PackedMessage(message, productId) + std::string(kTerminator),
                    kTerminator);
}

// Appends to the file `path` when it exists; creates it whole when it does not. A file that
// another program creates at the same moment is appended to instead.
int AppendOrCreate(const std::string& directory, const std::string& path,
                   const std::function<int(platform::File&)>& append,
                   const std::function<std::string()>& whole) {
  int result = platform::kIoOk;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    platform::File file;
    result = platform::OpenReadWrite(file, path);
    if (result == platform::kIoOk) {
      return append(file);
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

}  // namespace

int WriteOutbound(NetmailMessage& message, std::string_view outboundPath,
                  const FidoAddress& ownerAddress, std::string_view productId) {
  const OutboundPlace place = PlaceOf(message.dest, outboundPath);
  const char flavour = Flavour(message.attribute);
  if ((message.attribute & kAttributeFileAttached) != 0) {
    const std::string entry = message.subject + std::string(kCrLf);
    const int result = AppendOrCreate(
        place.directory, place.directory + FlowFileName(place, flavour),
        [&](platform::File& file) { return AppendFlowLine(file, entry); }, [&] { return entry; });
    if (result != platform::kIoOk) {
      return result;
    }
  }
  // A message without a body sends the file through the flow file alone.
  if (CountBodyChars(message) == 0) {
    return platform::kIoOk;
  }
  return AppendOrCreate(
      place.directory, place.directory + PacketName(place, flavour),
      [&](platform::File& file) { return AppendToPacket(file, message, productId); },
      [&] {
        return PacketHeader(ownerAddress, message.dest, platform::Now()) +
               PackedMessage(message, productId) + std::string(kTerminator);
      });
}

}  // namespace forward
