// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/forward.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "forward/address.h"
#include "forward/busy.h"
#include "forward/downlinks.h"
#include "forward/netmail.h"
#include "forward/outbound.h"
#include "forward/template.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/removals.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "report/version.h"
#include "state/pending.h"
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
  return std::string(kProductName) + std::string(report::ProgramVersion());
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
  if (message.textSize < kControlLineReserve) {
    return;
  }
  // The reserve stays free for the control lines.
  const std::size_t largest = message.textSize - kControlLineReserve;
  std::string bytes;
  report::CheckIo(run.log, platform::ReadWhole(file, bytes, largest), "Read template.");
  if (bytes.size() > largest) {
    return;
  }
  message.text = TemplateText(bytes);
}

// Where the NodeDiff lies once it has been moved: the packed file as it arrived when it came
// packed, the plain NodeDiff otherwise.
std::string AttachedName(const state::Run& run) {
  const std::string& extension =
      run.packedExtension.empty() ? run.nextExtension : run.packedExtension;
  return forward::AttachedName(run.config, run.sectionDiffName, extension);
}

// The same from the root and in the case of its name on disk, as the sysop is shown it.
std::string AttachedFile(const state::Run& run) {
  return platform::AbsolutePath(platform::ResolveCase(AttachedName(run)));
}

// Entry `number` served: it leaves run.pending, and its record when the pass keeps one. The
// code of a failed record write; the caller reports it. With `flagHeld` the destination's busy
// flag goes only after this, and the record's pass must outlive it: when the pass owes nothing
// else, the write stays named, so that a run stopped before the flag is gone for good leaves a
// record of the pass (not only of a compile owed) and the run that finishes it clears the flag.
int NoteServed(state::Run& run, int number, bool flagHeld = false) {
  std::erase_if(run.pending.forwards,
                [&](const state::PendingEntry& entry) { return entry.number == number; });
  std::optional<state::PendingWrite> write = std::move(run.pending.writing);
  run.pending.writing.reset();
  if (flagHeld && state::PassOwesNothing(run.pending)) {
    run.pending.writing = std::move(write);
  }
  return state::StorePendingWork(run);
}

void Served(state::Run& run, int number) {
  report::CheckIo(run.log, NoteServed(run, number), "Write pending record.");
}

// The record's form of what entry `number` is about to write, and the writers' form of what
// the record says was being written.
state::PendingWrite RecordedWrite(int number, const WriteIntent& intent) {
  return {.entry = number,
          .messageNumber = intent.messageNumber,
          .message = intent.message,
          .flowFile = intent.flowFile,
          .flowLine = intent.flowLine,
          .flowStart = intent.flowStart,
          .packet = intent.packet,
          .packetStart = intent.packetStart,
          .msgId = intent.msgId};
}
WriteIntent IntentOf(const state::PendingWrite& write) {
  return {.messageNumber = write.messageNumber,
          .message = write.message,
          .flowFile = write.flowFile,
          .flowLine = write.flowLine,
          .flowStart = write.flowStart,
          .packet = write.packet,
          .packetStart = write.packetStart,
          .msgId = write.msgId};
}

// Records what entry `number` is about to write, before it writes it.
int NoteIntent(state::Run& run, int number, const WriteIntent& intent) {
  run.pending.writing = RecordedWrite(number, intent);
  return state::StorePendingWork(run);
}

// Whether the write an interrupted run recorded for an entry is on disk, and whether its flow
// line is.
bool InterruptedWriteDone(const WriteIntent& write, bool& flowLineWritten) {
  if (!write.message.empty()) {
    return IsMsgFileWritten(write);
  }
  flowLineWritten = !write.flowFile.empty() && IsFlowLineWritten(write);
  const bool flowDone = write.flowFile.empty() || flowLineWritten;
  return flowDone && (write.packet.empty() || IsPacketWritten(write));
}

// Writes the message of entry `number`, telling the pass's record before and after. A record
// that cannot be written is reported as such; any other failure is the fatal error of a
// message that cannot be written.
void WriteMessage(state::Run& run, NetmailMessage& message, const FidoAddress& owner, int number,
                  bool flowLineWritten, MessageNumbering& numbering) {
  const config::ConfigRecord& cfg = run.config;
  int recordFailure = platform::kIoOk;
  const auto noted = [&](int code) {
    recordFailure = code;
    return code;
  };
  const WriteIntentHook intent = [&](const WriteIntent& write) {
    return noted(NoteIntent(run, number, write));
  };
  int result = platform::kIoOk;
  if (cfg.DirectOutbound) {
    OutboundWrite how{intent, [&] { return noted(NoteServed(run, number, true)); },
                      flowLineWritten};
    result = WriteOutbound(message, cfg.NetmailPath, owner, ProductId(), kBusyWait, how);
    if (result == platform::kIoOk) {
      // The flag is gone for good: the record's erasure, or its next change, drops the write.
      run.pending.writing.reset();
    }
  } else if (AttachRefusalOf(cfg, message.subject) == AttachRefusal::kLongerThanSubject) {
    report::Warning(run.log,
                    "Attached file's path is longer than 72 characters: " + AttachedFile(run));
    result = platform::kIoRangeCheck;
  } else {
    result = WriteMsgFile(message, cfg.NetmailPath, ProductId(), intent, &numbering);
  }
  if (recordFailure != platform::kIoOk) {
    report::CheckIo(run.log, recordFailure, "Write pending record.");
  }
  if (result != platform::kIoOk) {
    report::FatalError(run.log, kWriteError, report::kExitFailure, report::FailedFileLines(result));
  }
  if (!cfg.DirectOutbound) {
    Served(run, number);
  }
}

// One forward entry, numbered `number` where the user sees it.
void ForwardToEntry(state::Run& run, NetmailMessage& message, const FidoAddress& owner, int number,
                    MessageNumbering& numbering) {
  const config::ConfigRecord& cfg = run.config;
  const std::size_t entry = static_cast<std::size_t>(number - 1);
  const std::string& address = cfg.ForwardAddress[entry];
  platform::ConsoleWrite("   " + address + " ");
  const std::optional<FidoAddress> dest = DestinationOf(address, owner);
  if (!dest) {
    report::Warning(run.log, "Bad destination address for entry " + std::to_string(number) + ".");
    Served(run, number);
    return;
  }
  // A run that finishes an interrupted one does not write again what that run made durable.
  bool flowLineWritten = false;
  const std::optional<state::PendingWrite>& interrupted = run.pending.writing;
  if (interrupted && interrupted->entry == number &&
      InterruptedWriteDone(IntentOf(*interrupted), flowLineWritten)) {
    Served(run, number);
    platform::ConsoleLine("- Done.");
    report::LogLine(run.log, report::kMarkContinuation,
                    "   " + address + " (written by the interrupted run)");
    return;
  }
  message.dest = *dest;
  message.toName = cfg.ForwardName[entry].substr(0, kNameWidth);
  message.text.clear();
  if (cfg.ForwardSendTemplate[entry]) {
    LoadTemplate(run, message);
  }
  // The mailer is given the file's name as it lies on disk, as a program the run starts is.
  message.subject = SentPath(AttachedName(run));
  if (AttachRefusalOf(cfg, message.subject) == AttachRefusal::kUnsendable) {
    report::Warning(run.log,
                    "Attached file's path cannot be written in a message: " + AttachedFile(run) +
                        " (entry " + std::to_string(number) + " not served)");
    Served(run, number);
    return;
  }
  message.attribute = std::uint32_t{cfg.ForwardAttribute[entry]} | kAttributeFileAttached;
  StampDate(message);
  WriteMessage(run, message, owner, number, flowLineWritten, numbering);
  platform::ConsoleLine("- Done.");
  report::LogLine(run.log, report::kMarkContinuation, "   " + address);
}

// The entries whose section mask holds the current section.
std::vector<state::PendingEntry> SectionEntries(const state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  std::vector<state::PendingEntry> entries;
  for (std::size_t entry = 0; entry < cfg.ForwardAddress.size(); ++entry) {
    if (ServesSection(cfg, entry, run.currentSection)) {
      entries.push_back({static_cast<int>(entry + 1), cfg.ForwardAddress[entry]});
    }
  }
  return entries;
}

void ForwardTo(state::Run& run, const std::vector<state::PendingEntry>& entries) {
  const config::ConfigRecord& cfg = run.config;
  switch (RefusalOf(cfg)) {
    case ForwardRefusal::kNone:
      break;
    case ForwardRefusal::kNoEntries:
      return;
    case ForwardRefusal::kDeleteNodeDiff:
      report::Warning(run.log, "Forward function aborted. Delete NodeDiff flag set !");
      return;
    case ForwardRefusal::kInvalidOwner:
      report::Warning(run.log, "Forward function aborted. Invalid owner address.");
      return;
  }
  const std::optional<FidoAddress> owner = OwnerOf(cfg);
  const std::optional<std::size_t> capacity = AffordableCapacity(run, WantedCapacity(run));
  if (!capacity) {
    return;
  }
  NetmailMessage message = NewNetmailMessage(static_cast<std::uint16_t>(*capacity));
  report::LogLine(run.log, report::kMarkProgress, "Diff forwarded to");
  platform::ConsoleLine("Forwarding Diff to");
  message.orig = *owner;
  message.fromName = cfg.SysopName.substr(0, kNameWidth);
  MessageNumbering numbering;  // the netmail directory is searched once for all entries
  for (const state::PendingEntry& entry : entries) {
    ForwardToEntry(run, message, *owner, entry.number, numbering);
  }
}

// The busy flags of this program that a killed run left anywhere in the outbound go: the
// mailer takes a destination with a flag for busy and would not call it for hours. A flag that
// names no process (an earlier release made it) goes only at a destination still to serve,
// which the killed run held while it wrote there.
void EraseLeftoverBusyFlags(state::Run& run, const FidoAddress& owner) {
  std::vector<std::string> owed;
  for (const state::PendingEntry& entry : run.pending.forwards) {
    if (const std::optional<FidoAddress> dest = DestinationOf(entry.address, owner)) {
      owed.push_back(DestinationBusyFlag(*dest, run.config.NetmailPath, owner.zone));
    }
  }
  platform::Removals removals;
  for (const std::string& directory : OutboundDirectories(run.config.NetmailPath)) {
    for (const std::string& flag : EraseLeftBehindBusyFlags(directory, owed, removals)) {
      report::LogLine(run.log, report::kMarkFileOperation,
                      "Busy flag of the interrupted run removed: " + flag);
    }
  }
  report::SyncRemovals(run.log, removals);
}

// The recorded entries that are still configured as they were; the others are said and served.
std::vector<state::PendingEntry> EntriesStillConfigured(state::Run& run) {
  const config::ConfigRecord& cfg = run.config;
  std::vector<state::PendingEntry> kept;
  for (const state::PendingEntry& entry : std::vector(run.pending.forwards)) {
    const std::size_t index = static_cast<std::size_t>(entry.number - 1);
    if (index < std::min<std::size_t>(cfg.ForwardCount, cfg.ForwardAddress.size()) &&
        cfg.ForwardAddress[index] == entry.address) {
      kept.push_back(entry);
      continue;
    }
    report::Warning(run.log, "Forward entry " + std::to_string(entry.number) + " is no longer " +
                                 entry.address + ": not forwarded there.");
    Served(run, entry.number);
  }
  return kept;
}

}  // namespace

ForwardRefusal RefusalOf(const config::ConfigRecord& cfg) {
  if (cfg.ForwardCount == 0) {
    return ForwardRefusal::kNoEntries;
  }
  if (cfg.DeleteNodeDiff) {
    return ForwardRefusal::kDeleteNodeDiff;
  }
  return OwnerOf(cfg) ? ForwardRefusal::kNone : ForwardRefusal::kInvalidOwner;
}

// The record does not change during a run, so the zone and net an earlier forward found are
// those this text gives again: reading it with zero defaults every time is the same.
std::optional<FidoAddress> OwnerOf(const config::ConfigRecord& cfg) {
  return ParseAddress(cfg.OwnerAddress, 0, 0);
}

std::optional<FidoAddress> DestinationOf(std::string_view address, const FidoAddress& owner) {
  return ParseAddress(address, owner.zone, owner.net);
}

bool ServesSection(const config::ConfigRecord& cfg, std::size_t entry, unsigned section) {
  const std::size_t count = std::min<std::size_t>(cfg.ForwardCount, cfg.ForwardSections.size());
  // A mask has a bit for each section, the first section its lowest bit.
  return entry < count && section >= 1 && section <= std::numeric_limits<std::uint16_t>::digits &&
         (cfg.ForwardSections[entry] & (1u << (section - 1u))) != 0;
}

const std::string& AttachedDirectory(const config::ConfigRecord& cfg) {
  return cfg.MoveDiffPath.empty() ? cfg.NodeDiffPath : cfg.MoveDiffPath;
}

std::string AttachedName(const config::ConfigRecord& cfg, std::string_view diffName,
                         std::string_view extension) {
  return AttachedDirectory(cfg) + std::string(diffName) + "." + std::string(extension);
}

std::string SentPath(std::string_view path) {
  return platform::AbsoluteDiskPath(path);
}

AttachRefusal AttachRefusalOf(const config::ConfigRecord& cfg, std::string_view sentPath) {
  if (std::any_of(sentPath.begin(), sentPath.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127;
      })) {
    return AttachRefusal::kUnsendable;
  }
  if (!cfg.DirectOutbound && sentPath.size() > kSubjectWidth) {
    return AttachRefusal::kLongerThanSubject;
  }
  return AttachRefusal::kNone;
}

void ForwardNodeDiff(state::Run& run) {
  if (run.config.LogChanges) {
    WarnOfDestinations(run);
  }
  ForwardTo(run, SectionEntries(run));
}

std::vector<state::PendingEntry> EntriesToServe(const state::Run& run) {
  if (RefusalOf(run.config) != ForwardRefusal::kNone) {
    return {};
  }
  return SectionEntries(run);
}

void FinishForward(state::Run& run) {
  const std::optional<FidoAddress> owner = OwnerOf(run.config);
  if (owner && run.config.DirectOutbound) {
    EraseLeftoverBusyFlags(run, *owner);
  }
  if (run.pending.forwards.empty()) {
    return;
  }
  // No message may point at a file that is not there.
  const std::string attached = AttachedFile(run);
  if (!platform::IsRegularFile(attached)) {
    report::Warning(run.log, "Interrupted run's NodeDiff " + attached + " is gone: not forwarded.");
    run.pending.forwards.clear();
    run.pending.writing.reset();
    state::SavePendingWork(run);
    return;
  }
  ForwardTo(run, EntriesStillConfigured(run));
}

}  // namespace forward
