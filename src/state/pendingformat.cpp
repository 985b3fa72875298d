// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/pendingformat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <set>

#include "platform/paths.h"
#include "text/hex.h"

namespace state {
namespace {

constexpr std::string_view kEnd = "End";

// The records of the releases before: version 2 did not name the turnover's erasures, version 1
// neither those nor the file the turnover makes nor a compile owed. Their keys mean what they
// mean today, so each is read as owing what it does not name: finished as the release that
// wrote it would have finished it, rather than set aside with the disposal and the forward it
// still owes.
constexpr std::array<std::string_view, 3> kSignatures{"Dorvane pending work 1",
                                                      "Dorvane pending work 2", kRecordSignature};

// The version a record's first line names; 0 for a line that begins no record.
int VersionNamedBy(std::string_view line) {
  const auto found = std::find(kSignatures.begin(), kSignatures.end(), line);
  return found == kSignatures.end() ? 0 : static_cast<int>(found - kSignatures.begin()) + 1;
}

bool NeedsEscape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127 || c == '%';
}

std::string Escaped(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (NeedsEscape(c)) {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += text::kHexDigits[byte >> 4];
      escaped += text::kHexDigits[byte & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// The writer spells escapes in upper case; digits of either case are read, since a record
// mended by hand names the same bytes with either.
std::optional<std::string> Unescaped(std::string_view value) {
  std::string plain;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '%') {
      plain += value[at];
      continue;
    }
    const std::optional<unsigned> high =
        at + 1 < value.size() ? text::HexDigitValue(value[at + 1]) : std::nullopt;
    const std::optional<unsigned> low =
        at + 2 < value.size() ? text::HexDigitValue(value[at + 2]) : std::nullopt;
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

bool TakeSize(std::optional<MadeList>& made, const std::string& value) {
  const std::optional<std::int64_t> size = WholeNumber<std::int64_t>(value);
  (made ? *made : made.emplace()).size = size.value_or(-1);
  return size && *size >= 0;
}

// Four hexadecimal digits, of either case as in an escape.
bool TakeCrc(std::optional<MadeList>& made, const std::string& value) {
  unsigned crc = 0;
  for (const char c : value) {
    const std::optional<unsigned> digit = text::HexDigitValue(c);
    if (!digit) {
      return false;
    }
    crc = crc * 16 + *digit;
  }
  (made ? *made : made.emplace()).crc = static_cast<std::uint16_t>(crc);
  return value.size() == 4;
}

std::string HexCrc(std::uint16_t crc) {
  std::string digits;
  for (int shift = 12; shift >= 0; shift -= 4) {
    digits += text::kHexDigits[(crc >> shift) & 15];
  }
  return digits;
}

using Values = std::vector<std::string>;

Values IfSet(const std::string& value) {
  return value.empty() ? Values{} : Values{value};
}

// The write in progress; the first of its fields that a reader meets starts it.
PendingWrite& Write(PendingWork& work) {
  return work.writing ? *work.writing : work.writing.emplace();
}

// What a write's fields give when there is no write in progress: no line at all.
template <typename Give>
Values OfWrite(const PendingWork& work, Give give) {
  return work.writing ? give(*work.writing) : Values{};
}

// How often a key appears in its part of a record: at most once, exactly once (a record without
// it cannot be read), or once for each element of a list.
enum class Occurs { kOnce, kRequired, kList };

// The part of a record a key belongs to: the run's (whose record it is, the compile it owes) or
// the pass's, which a record that owes only a compile leaves out.
enum class Part { kRun, kPass };

// One key of the record: its part, how often it appears there, the values the writer gives it
// (one line each, none when the field is not set), how the reader takes one line's value, false
// when it cannot, and the first version of the record that has it.
struct Key {
  std::string_view name;
  Part part;
  Occurs occurs;
  Values (*values)(const PendingWork&);
  bool (*take)(PendingWork&, const std::string&);
  int since = 1;
};

// The keys in the order the writer gives them. The fields from Writing to MsgId belong to the
// write in progress.
const std::array<Key, 25> kKeys{{
    {"Process", Part::kRun, Occurs::kRequired,
     [](const PendingWork& w) { return Values{std::to_string(w.processId)}; },
     [](PendingWork& w, const std::string& v) { return TakePositive(w.processId, v); }},
    {"Host", Part::kRun, Occurs::kOnce, [](const PendingWork& w) { return IfSet(w.host); },
     [](PendingWork& w, const std::string& v) { return TakeText(w.host, v); }},
    {"Section", Part::kPass, Occurs::kRequired,
     [](const PendingWork& w) { return Values{std::to_string(w.section)}; },
     [](PendingWork& w, const std::string& v) { return TakePositive(w.section, v); }},
    {"ListName", Part::kPass, Occurs::kRequired,
     [](const PendingWork& w) { return Values{w.listName}; },
     [](PendingWork& w, const std::string& v) { return TakeName(w.listName, v); }},
    {"DiffName", Part::kPass, Occurs::kRequired,
     [](const PendingWork& w) { return Values{w.diffName}; },
     [](PendingWork& w, const std::string& v) { return TakeName(w.diffName, v); }},
    {"NewList", Part::kPass, Occurs::kRequired,
     [](const PendingWork& w) { return Values{w.newList}; },
     [](PendingWork& w, const std::string& v) { return TakeName(w.newList, v); }},
    {"NewListSize", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) { return w.made ? Values{std::to_string(w.made->size)} : Values{}; },
     [](PendingWork& w, const std::string& v) { return TakeSize(w.made, v); }, 2},
    {"NewListCrc", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) { return w.made ? Values{HexCrc(w.made->crc)} : Values{}; },
     [](PendingWork& w, const std::string& v) { return TakeCrc(w.made, v); }, 2},
    {"Applied", Part::kPass, Occurs::kRequired,
     [](const PendingWork& w) { return Values{w.applied}; },
     [](PendingWork& w, const std::string& v) { return TakeName(w.applied, v); }},
    {"Packed", Part::kPass, Occurs::kOnce, [](const PendingWork& w) { return IfSet(w.packed); },
     [](PendingWork& w, const std::string& v) { return TakeName(w.packed, v); }},
    {"OldList", Part::kPass, Occurs::kList, [](const PendingWork& w) { return w.erasures.oldList; },
     [](PendingWork& w, const std::string& v) {
       return TakeName(w.erasures.oldList.emplace_back(), v);
     },
     3},
    {"UsedDiff", Part::kPass, Occurs::kList,
     [](const PendingWork& w) { return w.erasures.usedDiff; },
     [](PendingWork& w, const std::string& v) {
       return TakeName(w.erasures.usedDiff.emplace_back(), v);
     },
     3},
    {"Unpacked", Part::kPass, Occurs::kList, [](const PendingWork& w) { return w.unpacked; },
     [](PendingWork& w, const std::string& v) { return TakeName(w.unpacked.emplace_back(), v); }},
    {"Tickets", Part::kPass, Occurs::kOnce, [](const PendingWork& w) { return IfSet(w.tickets); },
     [](PendingWork& w, const std::string& v) { return TakeText(w.tickets, v); }},
    {"Move", Part::kPass, Occurs::kList, [](const PendingWork& w) { return w.moves; },
     [](PendingWork& w, const std::string& v) { return TakeName(w.moves.emplace_back(), v); }},
    {"Forward", Part::kPass, Occurs::kList,
     [](const PendingWork& w) {
       Values values;
       for (const PendingEntry& entry : w.forwards) {
         values.push_back(std::to_string(entry.number) + " " + entry.address);
       }
       return values;
     },
     [](PendingWork& w, const std::string& v) {
       PendingEntry& entry = w.forwards.emplace_back();
       return SplitNumbered(v, entry.number, entry.address) && entry.number > 0;
     }},
    {"Writing", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(
           w, [](const PendingWrite& write) { return Values{std::to_string(write.entry)}; });
     },
     [](PendingWork& w, const std::string& v) { return TakePositive(Write(w).entry, v); }},
    {"Message", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(w, [](const PendingWrite& write) {
         return write.message.empty()
                    ? Values{}
                    : Values{std::to_string(write.messageNumber) + " " + write.message};
       });
     },
     [](PendingWork& w, const std::string& v) {
       PendingWrite& write = Write(w);
       return SplitNumbered(v, write.messageNumber, write.message);
     }},
    {"FlowFile", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(w, [](const PendingWrite& write) { return IfSet(write.flowFile); });
     },
     [](PendingWork& w, const std::string& v) { return TakeText(Write(w).flowFile, v); }},
    {"FlowLine", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(w, [](const PendingWrite& write) {
         return write.flowFile.empty() ? Values{} : Values{write.flowLine};
       });
     },
     [](PendingWork& w, const std::string& v) { return TakeText(Write(w).flowLine, v); }},
    {"FlowStart", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(w, [](const PendingWrite& write) {
         return write.flowFile.empty() ? Values{} : Values{std::to_string(write.flowStart)};
       });
     },
     [](PendingWork& w, const std::string& v) { return TakeStart(Write(w).flowStart, v); }},
    {"Packet", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(w, [](const PendingWrite& write) { return IfSet(write.packet); });
     },
     [](PendingWork& w, const std::string& v) { return TakeText(Write(w).packet, v); }},
    {"PacketStart", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(w, [](const PendingWrite& write) {
         return write.packet.empty() ? Values{} : Values{std::to_string(write.packetStart)};
       });
     },
     [](PendingWork& w, const std::string& v) { return TakeStart(Write(w).packetStart, v); }},
    {"MsgId", Part::kPass, Occurs::kOnce,
     [](const PendingWork& w) {
       return OfWrite(w, [](const PendingWrite& write) { return IfSet(write.msgId); });
     },
     [](PendingWork& w, const std::string& v) { return TakeText(Write(w).msgId, v); }},
    {"Compile", Part::kRun, Occurs::kList, [](const PendingWork& w) { return w.compile; },
     [](PendingWork& w, const std::string& v) { return TakeName(w.compile.emplace_back(), v); }, 2},
}};

// The key of that name in a record of `version`.
const Key* KeyNamed(std::string_view name, int version) {
  for (const Key& key : kKeys) {
    if (key.name == name && key.since <= version) {
      return &key;
    }
  }
  return nullptr;
}

using Seen = std::set<std::string_view>;

// Takes one line's field into `work`; false with `problem` set when it cannot be taken.
bool TakeField(PendingWork& work, Seen& seen, int version, std::string_view name,
               const std::string& value, std::string& problem) {
  const Key* key = KeyNamed(name, version);
  if (key == nullptr) {
    problem = "unknown field " + std::string(name);
    return false;
  }
  if (!seen.insert(key->name).second && key->occurs != Occurs::kList) {
    problem = "field " + std::string(name) + " twice";
    return false;
  }
  if (!key->take(work, value)) {
    problem = "field " + std::string(name) + " cannot be read";
    return false;
  }
  return true;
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
  for (const auto& [base, names] : {std::pair{&work.listName, &work.erasures.oldList},
                                    std::pair{&work.diffName, &work.erasures.usedDiff}}) {
    for (const std::string& name : *names) {
      if (!IsFileOf(*base, name)) {
        return refuse(name);
      }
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
bool Complete(const Seen& seen, const PendingWork& work, std::string& problem) {
  // A record that owes a compile alone has no pass; any other has one.
  bool pass = work.compile.empty();
  for (const Key& key : kKeys) {
    pass = pass || (key.part == Part::kPass && seen.contains(key.name));
  }
  for (const Key& key : kKeys) {
    if (key.occurs == Occurs::kRequired && (pass || key.part == Part::kRun) &&
        !seen.contains(key.name)) {
      problem = "no field " + std::string(key.name);
      return false;
    }
  }
  if (pass && !NamesOfTheSection(work, problem)) {
    return false;
  }
  if (seen.contains("NewListSize") != seen.contains("NewListCrc")) {
    problem = "a new list without its size or its CRC";
    return false;
  }
  // The turnover names its erasures with the file it renames, and only a turnover that happened
  // owes them.
  if (!work.erasures.empty() && !work.made) {
    problem = "erasures of a turnover without its new list";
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

}  // namespace

bool HasPass(const PendingWork& work) {
  return work.section != 0;
}

std::string FormatPendingWork(const PendingWork& work) {
  std::string text(kRecordSignature);
  text += '\n';
  for (const Key& key : kKeys) {
    if (key.part == Part::kPass && !HasPass(work)) {
      continue;
    }
    for (const std::string& value : key.values(work)) {
      text += key.name;
      text += ' ';
      text += Escaped(value);
      text += '\n';
    }
  }
  text += kEnd;
  text += '\n';
  return text;
}

std::optional<PendingWork> ParsePendingWork(std::string_view text, std::string& problem) {
  PendingWork work;
  Seen seen;
  int version = 0;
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
    if (version == 0) {
      version = VersionNamedBy(line);
      if (version == 0) {
        problem = "it does not begin with \"" + std::string(kRecordSignature) + "\"";
        return std::nullopt;
      }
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
    if (!TakeField(work, seen, version, line.substr(0, blank), *value, problem)) {
      problem = where + problem;
      return std::nullopt;
    }
  }
  if (version == 0) {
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
  work.madeByName = version == 1 && HasPass(work);
  return work;
}

}  // namespace state
