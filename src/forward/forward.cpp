#include "forward/forward.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "forward/address.h"
#include "forward/netmail.h"
#include "forward/outbound.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "report/checkio.h"
#include "report/report.h"
#include "report/version.h"
#include "state/run.h"

namespace forward {
namespace {

// The text buffer keeps this much room beyond the template for the control lines.
constexpr std::size_t kControlLineReserve = 1024;
// The largest text buffer; a template of 64,512 bytes or more, with the reserve, never fits.
constexpr std::size_t kLargestText = 65535;
// What the message record itself is counted for beside its text buffer, so that a forward
// needs at least 1,227 bytes of free memory.
constexpr std::size_t kRecordAllowance = 203;
constexpr std::size_t kLeastMemory = kControlLineReserve + kRecordAllowance;

constexpr std::string_view kNotFoundWarning =
    "Notify template not found. Null message will be send.";
constexpr std::string_view kWriteError = "Error writing message.";

std::string ProductId() {
  return "Dorvane " + std::string(report::ProgramVersion());
}

// The template's size, or nothing when it cannot be opened (an empty name cannot).
std::optional<std::int64_t> TemplateSize(const std::string& name) {
  if (name.empty()) {
    return std::nullopt;
  }
  platform::File file;
  if (platform::OpenRead(file, name) != platform::kIoOk) {
    return std::nullopt;
  }
  std::int64_t size = 0;
  const int result = platform::Size(file, size);
  (void)platform::Close(file);
  if (result != platform::kIoOk) {
    return std::nullopt;
  }
  return size;
}

// The capacity the template asks for: its size and the reserve, at most 65,535 bytes.
std::size_t WantedCapacity(state::Run& run) {
  const std::optional<std::int64_t> size = TemplateSize(run.config.ForwardTemplate);
  if (!size) {
    report::Warning(run.log, kNotFoundWarning);
    return kControlLineReserve;
  }
  return static_cast<std::size_t>(
      std::min<std::int64_t>(*size + static_cast<std::int64_t>(kControlLineReserve), kLargestText));
}

// The capacity that free memory allows, or nothing when the forward must be given up.
std::optional<std::size_t> AffordableCapacity(state::Run& run, std::size_t wanted) {
  const std::size_t free = platform::LargestFreeBlock();
  if (wanted + kRecordAllowance <= free) {
    return wanted;
  }
  if (free < kLeastMemory) {
    report::Warning(run.log, "Forward function aborted. Not enougth memory.");
    report::LogLine(run.log, report::kMarkProgress,
                    "Mimimum memory requried: " + std::to_string(kLeastMemory - free) + " bytes.");
    // With this much more the template would have been loaded as well.
    report::LogLine(
        run.log, report::kMarkProgress,
        "For best perfomance: " + std::to_string(wanted + kRecordAllowance - free) + " bytes.");
    return std::nullopt;
  }
  report::Warning(run.log, "Not enougth memory to load template. Null message will be send.");
  return free - kRecordAllowance;
}

// The template as the message text, when it opens and fits the capacity with the reserve;
// otherwise the text stays empty, without a word.
void LoadTemplate(state::Run& run, NetmailMessage& message) {
  platform::File file;
  if (run.config.ForwardTemplate.empty() ||
      platform::OpenRead(file, run.config.ForwardTemplate) != platform::kIoOk) {
    return;
  }
  std::int64_t size = 0;
  if (platform::Size(file, size) != platform::kIoOk ||
      static_cast<std::int64_t>(message.textSize) <
          size + static_cast<std::int64_t>(kControlLineReserve)) {
    (void)platform::Close(file);
    return;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  const int result = platform::Read(file, bytes.data(), bytes.size(), got);
  (void)platform::Close(file);
  report::CheckIo(run.log, result, "Read template.");
  bytes.resize(got);
  message.text = std::move(bytes);  // the text ends at its first NUL, as the writers read it
}

// Where the NodeDiff lies once it has been moved: the packed file as it arrived when it came
// packed, the plain NodeDiff otherwise. The path is the file's name on disk, from the root, so
// that the mailer finds it whatever the case of the name and whatever its own directory.
std::string AttachedFile(const state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  const std::string& directory = cfg.MoveDiffPath.empty() ? cfg.NodeDiffPath : cfg.MoveDiffPath;
  const std::string& extension =
      run.packedExtension.empty() ? run.nextExtension : run.packedExtension;
  return platform::AbsolutePath(
      platform::ResolveCase(directory + run.sectionDiffName + "." + extension));
}

int WriteMessage(state::Run& run, NetmailMessage& message, const FidoAddress& owner) {
  const config::ConfigRecord& cfg = run.config;
  if (cfg.DirectOutbound) {
    return WriteOutbound(message, cfg.NetmailPath, owner, ProductId());
  }
  // The subject of a stored message is all the mailer learns of the attached file, and a path
  // cut to the field would name another file or none.
  if (message.subject.size() > kSubjectWidth) {
    report::Warning(run.log,
                    "Attached file's path is longer than 72 characters: " + message.subject);
    return platform::kIoRangeCheck;
  }
  return WriteMsgFile(message, cfg.NetmailPath, ProductId());
}

// One forward entry (index `entry`, numbered `entry` + 1 where the user sees it).
void ForwardToEntry(state::Run& run, NetmailMessage& message, const FidoAddress& owner,
                    std::size_t entry) {
  const config::ConfigRecord& cfg = run.config;
  const std::string& address = cfg.ForwardAddress[entry];
  platform::ConsoleWrite("   " + address + " ");
  const std::optional<FidoAddress> dest = ParseAddress(address, owner.zone, owner.net);
  if (!dest) {
    report::Warning(run.log,
                    "Bad destination address for entry " + std::to_string(entry + 1) + ".");
    return;
  }
  message.dest = *dest;
  message.toName = cfg.ForwardName[entry].substr(0, kNameWidth);
  message.text.clear();
  if (cfg.ForwardSendTemplate[entry]) {
    LoadTemplate(run, message);
  }
  message.subject = AttachedFile(run);
  message.attribute = std::uint32_t{cfg.ForwardAttribute[entry]} | kAttributeFileAttached;
  StampDate(message);
  if (WriteMessage(run, message, owner) != platform::kIoOk) {
    report::FatalError(run.log, kWriteError, 1);
  }
  platform::ConsoleLine("- Done.");
  report::LogLine(run.log, report::kMarkContinuation, "   " + address);
}

}  // namespace

void ForwardNodeDiff(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  if (cfg.ForwardCount == 0) {
    return;
  }
  if (cfg.DeleteNodeDiff) {
    report::Warning(run.log, "Forward function aborted. Delete NodeDiff flag set !");
    return;
  }
  // The record does not change during a run, so the zone and net an earlier forward found are
  // those this text gives again: reading it with zero defaults every time is the same.
  const std::optional<FidoAddress> owner = ParseAddress(cfg.OwnerAddress, 0, 0);
  if (!owner) {
    report::Warning(run.log, "Forward function aborted. Invalid owner address.");
    return;
  }
  const std::optional<std::size_t> capacity = AffordableCapacity(run, WantedCapacity(run));
  if (!capacity) {
    return;
  }
  NetmailMessage message = NewNetmailMessage(static_cast<std::uint16_t>(*capacity));
  report::LogLine(run.log, report::kMarkProgress, "Diff forwarded to");
  platform::ConsoleLine("Forwarding Diff to");
  message.orig = *owner;
  message.fromName = cfg.SysopName.substr(0, kNameWidth);
  const unsigned sectionBit = 1u << (run.currentSection - 1u);
  const std::size_t count = std::min<std::size_t>(cfg.ForwardCount, cfg.ForwardSections.size());
  for (std::size_t entry = 0; entry < count; ++entry) {
    if ((cfg.ForwardSections[entry] & sectionBit) != 0) {
      ForwardToEntry(run, message, *owner, entry);
    }
  }
}

}  // namespace forward
