// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/pending.h"

#include <charconv>
#include <functional>
#include <set>

#include "platform/commit.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "report/checkio.h"
#include "report/report.h"
#include "state/run.h"

namespace state {
namespace {

constexpr std::string_view kEnd = "End";
// A record names at most 100 forward entries and a few files: far less than this. A longer
// file is no record of this program.
constexpr std::size_t kLongestRecord = 1 << 20;

bool NeedsEscape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127 || c == '%';
}

std::string Escaped(std::string_view value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : value) {
    if (NeedsEscape(c)) {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += kDigits[byte >> 4];
      escaped += kDigits[byte & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return std::nullopt;
}

std::optional<std::string> Unescaped(std::string_view value) {
  std::string plain;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '%') {
      plain += value[at];
      continue;
    }
    const std::optional<int> high = at + 1 < value.size() ? HexDigit(value[at + 1]) : std::nullopt;
    const std::optional<int> low = at + 2 < value.size() ? HexDigit(value[at + 2]) : std::nullopt;
    if (!high || !low) {
      return std::nullopt;
    }
    plain += static_cast<char>(*high * 16 + *low);
    at += 2;
  }
  return plain;
}

template <typename Number>
std::optional<Number> WholeNumber(std::string_view text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return number;
}

void AddField(std::string& text, std::string_view key, std::string_view value) {
  text += key;
  text += ' ';
  text += Escaped(value);
  text += '\n';
}

void AddFieldIfSet(std::string& text, std::string_view key, std::string_view value) {
  if (!value.empty()) {
    AddField(text, key, value);
  }
}

void AddWrite(std::string& text, const PendingWrite& write) {
  AddField(text, "Writing", std::to_string(write.entry));
  if (!write.message.empty()) {
    AddField(text, "Message", std::to_string(write.messageNumber) + " " + write.message);
  }
  if (!write.flowFile.empty()) {
    AddField(text, "FlowFile", write.flowFile);
    AddField(text, "FlowLine", write.flowLine);
    AddField(text, "FlowStart", std::to_string(write.flowStart));
  }
  if (!write.packet.empty()) {
    AddField(text, "Packet", write.packet);
    AddField(text, "PacketStart", std::to_string(write.packetStart));
  }
  AddFieldIfSet(text, "MsgId", write.msgId);
}

// "<number> <rest>", the rest not empty.
template <typename Number>
bool SplitNumbered(std::string_view value, Number& number, std::string& rest) {
  const std::size_t blank = value.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= value.size()) {
    return false;
  }
  const std::optional<Number> parsed = WholeNumber<Number>(value.substr(0, blank));
  if (!parsed) {
    return false;
  }
  number = *parsed;
  rest = std::string(value.substr(blank + 1));
  return true;
}

// The keys that may appear more than once: each line adds to a list.
bool Repeats(std::string_view key) {
  return key == "Unpacked" || key == "Move" || key == "Forward";
}

bool TakeText(std::string& field, const std::string& value) {
  field = value;
  return !value.empty();
}

// A file of the NodeList or NodeDiff directory: a name alone. A record that names anything
// else (a path that leads out of the directory) is no record this program wrote.
bool TakeName(std::string& field, const std::string& value) {
  field = value;
  return !value.empty() && value != "." && value != ".." &&
         value.find_first_of("/\\") == std::string::npos;
}

bool TakeStart(std::int64_t& field, const std::string& value) {
  const std::optional<std::int64_t> start = WholeNumber<std::int64_t>(value);
  field = start.value_or(-1);
  return start && *start >= -1;
}

bool TakePositive(int& field, const std::string& value) {
  const std::optional<int> number = WholeNumber<int>(value);
  field = number.value_or(0);
  return number && *number > 0;
}

// The fields of the write an entry is in; the first of them starts it.
bool TakeWriteField(PendingWork& work, std::string_view key, const std::string& value,
                    bool& known) {
  PendingWrite& write = work.writing ? *work.writing : work.writing.emplace();
  known = true;
  if (key == "Writing") {
    return TakePositive(write.entry, value);
  }
  if (key == "Message") {
    return SplitNumbered(value, write.messageNumber, write.message);
  }
  if (key == "FlowFile") {
    return TakeText(write.flowFile, value);
  }
  if (key == "FlowLine") {
    return TakeText(write.flowLine, value);
  }
  if (key == "FlowStart") {
    return TakeStart(write.flowStart, value);
  }
  if (key == "Packet") {
    return TakeText(write.packet, value);
  }
  if (key == "PacketStart") {
    return TakeStart(write.packetStart, value);
  }
  if (key == "MsgId") {
    return TakeText(write.msgId, value);
  }
  known = false;
  return false;
}

bool TakeWorkField(PendingWork& work, std::string_view key, const std::string& value, bool& known) {
  known = true;
  if (key == "Process") {
    return TakePositive(work.processId, value);
  }
  if (key == "Host") {
    return TakeText(work.host, value);
  }
  if (key == "Section") {
    return TakePositive(work.section, value);
  }
  if (key == "ListName") {
    return TakeName(work.listName, value);
  }
  if (key == "DiffName") {
    return TakeName(work.diffName, value);
  }
  if (key == "NewList") {
    return TakeName(work.newList, value);
  }
  if (key == "Applied") {
    return TakeName(work.applied, value);
  }
  if (key == "Packed") {
    return TakeName(work.packed, value);
  }
  if (key == "Tickets") {
    return TakeText(work.tickets, value);
  }
  if (key == "Unpacked" || key == "Move") {
    return TakeName((key == "Move" ? work.moves : work.unpacked).emplace_back(), value);
  }
  if (key == "Forward") {
    PendingEntry& entry = work.forwards.emplace_back();
    return SplitNumbered(value, entry.number, entry.address) && entry.number > 0;
  }
  known = false;
  return false;
}

// Takes one line's field into `work`; false with `problem` set when it cannot be taken.
bool TakeField(PendingWork& work, std::set<std::string, std::less<>>& seen, std::string_view key,
               const std::string& value, std::string& problem) {
  if (!Repeats(key) && !seen.emplace(key).second) {
    problem = "field " + std::string(key) + " twice";
    return false;
  }
  seen.emplace(key);
  bool known = false;
  const bool taken =
      TakeWorkField(work, key, value, known) || (!known && TakeWriteField(work, key, value, known));
  if (!known) {
    problem = "unknown field " + std::string(key);
  } else if (!taken) {
    problem = "field " + std::string(key) + " cannot be read";
  }
  return taken;
}

// Whether `name` is BASE.EXT of that base, the extension one to three characters: the only
// names of the section's lists and NodeDiffs, and so the only files a record may have deleted
// or moved. Any other file of NodeDiffPath (an inbound's mail, the configuration) is not the
// section's, whatever a damaged record says.
bool IsFileOf(std::string_view base, std::string_view name) {
  if (name.size() <= base.size() + 1 || name.size() > base.size() + 4 || name[base.size()] != '.' ||
      !platform::EqualIgnoringCase(name.substr(0, base.size()), base)) {
    return false;
  }
  return name.substr(base.size() + 1).find('.') == std::string_view::npos;
}

// The names the record gives for files of NodeListPath and NodeDiffPath; false with `problem`
// naming the first that is not of the section.
bool NamesOfTheSection(const PendingWork& work, std::string& problem) {
  const auto refuse = [&](const std::string& name) {
    problem = name + " is no file of the section";
    return false;
  };
  // The base names themselves: a wildcard would widen the ticket pattern to other files.
  for (const std::string* base : {&work.listName, &work.diffName}) {
    if (base->find_first_of("?*") != std::string::npos) {
      return refuse(*base);
    }
  }
  if (!IsFileOf(work.listName, work.newList)) {
    return refuse(work.newList);
  }
  for (const std::string* name : {&work.applied, &work.packed}) {
    if (!name->empty() && !IsFileOf(work.diffName, *name)) {
      return refuse(*name);
    }
  }
  // The week's tickets: a NodeDiff of the section with any first letter of its extension.
  const std::string_view tickets = work.tickets;
  if (!tickets.empty() &&
      (!IsFileOf(work.diffName, tickets) || tickets.size() != work.diffName.size() + 4 ||
       tickets[work.diffName.size() + 1] != '?' ||
       tickets.substr(work.diffName.size() + 2).find_first_of("?*") != std::string_view::npos)) {
    return refuse(work.tickets);
  }
  // An unpacker may bring a full list of the section as well as the NodeDiff.
  for (const std::vector<std::string>* names : {&work.unpacked, &work.moves}) {
    for (const std::string& name : *names) {
      if (!IsFileOf(work.diffName, name) && !IsFileOf(work.listName, name)) {
        return refuse(name);
      }
    }
  }
  return true;
}

// What a whole record must hold beside its lines: the fields that say whose work it is, the
// names of the section's files only, and a write that names its entry and what it writes.
bool Complete(const std::set<std::string, std::less<>>& seen, const PendingWork& work,
              std::string& problem) {
  for (const std::string_view key :
       {"Process", "Section", "ListName", "DiffName", "NewList", "Applied"}) {
    if (!seen.contains(key)) {
      problem = "no field " + std::string(key);
      return false;
    }
  }
  if (!NamesOfTheSection(work, problem)) {
    return false;
  }
  if (work.writing) {
    const PendingWrite& write = *work.writing;
    const bool flow = !write.flowFile.empty() || !write.flowLine.empty();
    if (write.entry == 0 || (write.message.empty() && !flow && write.packet.empty()) ||
        (flow && (write.flowFile.empty() || write.flowLine.empty()))) {
      problem = "an incomplete write";
      return false;
    }
  }
  return true;
}

std::string Joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) {
      joined += separator;
    }
    joined += name;
  }
  return joined;
}

}  // namespace

bool NothingPending(const PendingWork& work) {
  return work.unpacked.empty() && work.tickets.empty() && work.moves.empty() &&
         work.forwards.empty() && !work.writing;
}

std::string FormatPendingWork(const PendingWork& work) {
  std::string text(kRecordSignature);
  text += '\n';
  AddField(text, "Process", std::to_string(work.processId));
  AddFieldIfSet(text, "Host", work.host);
  AddField(text, "Section", std::to_string(work.section));
  AddField(text, "ListName", work.listName);
  AddField(text, "DiffName", work.diffName);
  AddField(text, "NewList", work.newList);
  AddField(text, "Applied", work.applied);
  AddFieldIfSet(text, "Packed", work.packed);
  for (const std::string& name : work.unpacked) {
    AddField(text, "Unpacked", name);
  }
  AddFieldIfSet(text, "Tickets", work.tickets);
  for (const std::string& name : work.moves) {
    AddField(text, "Move", name);
  }
  for (const PendingEntry& entry : work.forwards) {
    AddField(text, "Forward", std::to_string(entry.number) + " " + entry.address);
  }
  if (work.writing) {
    AddWrite(text, *work.writing);
  }
  text += kEnd;
  text += '\n';
  return text;
}

std::optional<PendingWork> ParsePendingWork(std::string_view text, std::string& problem) {
  PendingWork work;
  std::set<std::string, std::less<>> seen;
  bool signed_ = false;
  bool ended = false;
  int number = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++number;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);  // written back by an editor that ends lines so
    }
    const std::string where = "line " + std::to_string(number) + ": ";
    if (ended) {
      if (!line.empty()) {
        problem = where + "text after End";
        return std::nullopt;
      }
      continue;
    }
    if (!signed_) {
      if (line != kRecordSignature) {
        problem = "it does not begin with \"" + std::string(kRecordSignature) + "\"";
        return std::nullopt;
      }
      signed_ = true;
      continue;
    }
    if (line == kEnd) {
      ended = true;
      continue;
    }
    const std::size_t blank = line.find(' ');
    const std::optional<std::string> value =
        blank == std::string_view::npos ? std::nullopt : Unescaped(line.substr(blank + 1));
    if (!value) {
      problem = where + "no field";
      return std::nullopt;
    }
    if (!TakeField(work, seen, line.substr(0, blank), *value, problem)) {
      problem = where + problem;
      return std::nullopt;
    }
  }
  if (!signed_) {
    problem = "it is empty";
    return std::nullopt;
  }
  if (!ended) {
    problem = "it does not end with End";
    return std::nullopt;
  }
  if (!Complete(seen, work, problem)) {
    return std::nullopt;
  }
  return work;
}

std::string DescribePendingWork(const PendingWork& work) {
  std::vector<std::string> duties;
  if (!work.unpacked.empty()) {
    duties.push_back("delete unpacked " + Joined(work.unpacked, ", "));
  }
  if (!work.tickets.empty()) {
    duties.push_back("erase tickets of " + work.tickets);
  }
  if (!work.moves.empty()) {
    duties.push_back("move " + Joined(work.moves, ", "));
  }
  std::vector<std::string> addresses;
  for (const PendingEntry& entry : work.forwards) {
    addresses.push_back(entry.address);
  }
  if (!addresses.empty()) {
    duties.push_back("forward to " + Joined(addresses, ", "));
  }
  const std::string& nodeDiff = work.packed.empty() ? work.applied : work.packed;
  return nodeDiff + " of section " + std::to_string(work.section) + " (" + work.listName +
         "): " + (duties.empty() ? std::string("nothing left") : Joined(duties, "; "));
}

std::string PendingRecordPath(std::string_view flagPath) {
  return std::string(flagPath) + std::string(kPendingRecordName);
}

PendingRecord ReadPendingRecord(std::string_view flagPath) {
  PendingRecord record;
  platform::File file;
  const int opened = platform::OpenRead(file, PendingRecordPath(flagPath));
  if (opened == platform::kIoFileNotFound || opened == platform::kIoPathNotFound) {
    return record;
  }
  record.state = PendingRecord::State::kUnreadable;
  if (opened != platform::kIoOk) {
    record.problem = report::IoMessage(opened);
    return record;
  }
  std::string text(kLongestRecord + 1, '\0');
  std::size_t got = 0;
  const int read = platform::Read(file, text.data(), text.size(), got);
  (void)platform::Close(file);
  if (read != platform::kIoOk) {
    record.problem = report::IoMessage(read);
    return record;
  }
  if (got > kLongestRecord) {
    record.problem = "it is too long";
    return record;
  }
  text.resize(got);
  std::optional<PendingWork> work = ParsePendingWork(text, record.problem);
  if (work) {
    record.state = PendingRecord::State::kReadable;
    record.work = std::move(*work);
  }
  return record;
}

int WritePendingRecord(std::string_view flagPath, const PendingWork& work) {
  platform::File file;
  std::string temporary;
  if (const int created = platform::CreateTemporaryFile(file, flagPath, temporary);
      created != platform::kIoOk) {
    return created;
  }
  return platform::CommitFile(file, temporary, PendingRecordPath(flagPath), FormatPendingWork(work))
      .code;
}

int ErasePendingRecord(std::string_view flagPath) {
  const int erased = platform::Erase(PendingRecordPath(flagPath));
  if (erased != platform::kIoOk && erased != platform::kIoFileNotFound) {
    return erased;
  }
  return platform::SyncDirectory(flagPath);
}

void RecordPendingWork(Run& run, PendingWork work) {
  run.pending = std::move(work);
  run.pendingRecorded = false;
  if (run.pendingBlocked || NothingPending(run.pending)) {
    return;
  }
  const int written = WritePendingRecord(run.config.FlagPath, run.pending);
  if (written != platform::kIoOk) {
    report::Warning(run.log, "Pending work not recorded: " + report::IoMessage(written));
    for (const std::string& line : report::FailedFileLines(written)) {
      report::LogLine(run.log, report::kMarkContinuation, line);
    }
    return;
  }
  run.pendingRecorded = true;
}

int StorePendingWork(Run& run) {
  if (!run.pendingRecorded) {
    return platform::kIoOk;
  }
  if (!NothingPending(run.pending)) {
    return WritePendingRecord(run.config.FlagPath, run.pending);
  }
  const int erased = ErasePendingRecord(run.config.FlagPath);
  run.pendingRecorded = erased != platform::kIoOk;
  return erased;
}

void SavePendingWork(Run& run) {
  report::CheckIo(run.log, StorePendingWork(run), "Write pending record.");
}

void ClearPendingWork(Run& run) {
  if (run.pendingRecorded) {
    report::CheckIo(run.log, ErasePendingRecord(run.config.FlagPath), "Erase pending record.");
  }
  run.pendingRecorded = false;
  run.pending = PendingWork{};
}

}  // namespace state
