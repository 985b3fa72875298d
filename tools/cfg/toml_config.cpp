// Conversion between the TOML configuration and the binary record, driven by the record's
// field table so that every field has exactly one TOML key.
#include "cfg/toml_config.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include <toml++/toml.h>

#include "config/layout.h"
#include "platform/cp437.h"

namespace cfgtool {

namespace {

using config::FieldLayout;
using config::FieldType;

// An array of tables and the count field that says how many of its entries are used.
struct Group {
  std::string_view table;
  std::size_t capacity;
  std::string_view countKey;  // "" when every entry is looked at
};

constexpr Group kGroups[] = {
    {"Archiver", config::kArchiverCount, ""},
    {"Forward", config::kForwardCapacity, "ForwardCount"},
    {"Section", config::kSectionCapacity, "SectionCount"},
};

const Group* FindGroup(std::string_view table) {
  for (const Group& group : kGroups) {
    if (group.table == table) {
      return &group;
    }
  }
  return nullptr;
}

const FieldLayout* FindField(std::string_view table, std::string_view key) {
  for (const FieldLayout& field : config::RecordLayout()) {
    if (field.tomlTable == table && field.tomlKey == key) {
      return &field;
    }
  }
  return nullptr;
}

struct IntegerRange {
  std::int64_t low;
  std::int64_t high;
};

// The counts are limited by their tables, not by their byte: the processor refuses a record
// whose SectionCount or ForwardCount runs past the table.
IntegerRange RangeOf(const FieldLayout& field) {
  if (field.name == "SectionCount") {
    return {0, static_cast<std::int64_t>(config::kSectionCapacity)};
  }
  if (field.name == "ForwardCount") {
    return {0, static_cast<std::int64_t>(config::kForwardCapacity)};
  }
  switch (field.type) {
    case FieldType::kUnsigned8:
      return {0, std::numeric_limits<std::uint8_t>::max()};
    case FieldType::kUnsigned16:
      return {0, std::numeric_limits<std::uint16_t>::max()};
    case FieldType::kSigned16:
      return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    default:
      return {0, 0};
  }
}

std::string_view TypeName(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      return "a date or time";
    default:
      return "nothing";
  }
}

unsigned LineOf(const toml::node& node) {
  return node.source().begin.line;
}

// Signatures are hexadecimal text, two digits per byte; the processor decodes any other
// character in its own way, so such a text is kept but pointed out.
bool IsUpperHexEvenLength(std::string_view text) {
  return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

struct Reader {
  TomlResult& result;

  void Error(unsigned line, std::string key, std::string reason) {
    result.errors.push_back({line, 0, std::move(key), std::move(reason)});
  }
  void Warn(unsigned line, std::string key, std::string reason) {
    result.warnings.push_back({line, 0, std::move(key), std::move(reason)});
  }

  void WrongType(const toml::node& node, const std::string& key, std::string_view expected) {
    Error(LineOf(node), key,
          "wrong type: expected " + std::string(expected) + ", found " +
              std::string(TypeName(node.type())));
  }

  void ReadString(const FieldLayout& field, std::string& target, const toml::node& node,
                  const std::string& key) {
    if (!node.is_string()) {
      WrongType(node, key, "a string");
      return;
    }
    std::optional<std::string> cp437 = platform::Utf8ToCp437(node.as_string()->get());
    if (!cp437) {
      Error(LineOf(node), key, "has a character with no code page 437 form");
      return;
    }
    if (cp437->size() > field.capacity) {
      Error(LineOf(node), key,
            "too long: " + std::to_string(cp437->size()) + " characters, at most " +
                std::to_string(field.capacity));
      return;
    }
    if (field.name == "ArchiverSignature" && !IsUpperHexEvenLength(*cp437)) {
      Warn(LineOf(node), key,
           "not upper-case hexadecimal with two digits per byte; taken as written");
    }
    target = std::move(*cp437);
  }

  void ReadBoolean(bool& target, const toml::node& node, const std::string& key) {
    if (!node.is_boolean()) {
      WrongType(node, key, "a boolean (true or false)");
      return;
    }
    target = node.as_boolean()->get();
  }

  template <typename Integer>
  void ReadInteger(const FieldLayout& field, Integer& target, const toml::node& node,
                   const std::string& key) {
    if (!node.is_integer()) {
      WrongType(node, key, "an integer");
      return;
    }
    std::int64_t value = node.as_integer()->get();
    IntegerRange range = RangeOf(field);
    if (value < range.low || value > range.high) {
      Error(LineOf(node), key,
            "out of range: " + std::to_string(value) + ", allowed " + std::to_string(range.low) +
                " to " + std::to_string(range.high));
      return;
    }
    target = static_cast<Integer>(value);
  }

  void ReadValue(const FieldLayout& field, std::size_t index, const toml::node& node,
                 const std::string& key) {
    std::visit(
        [&](auto* element) {
          using T = std::remove_pointer_t<decltype(element)>;
          if constexpr (std::is_same_v<T, std::string>) {
            ReadString(field, *element, node, key);
          } else if constexpr (std::is_same_v<T, bool>) {
            ReadBoolean(*element, node, key);
          } else {
            ReadInteger(field, *element, node, key);
          }
        },
        config::FieldElement(result.record, field, index));
  }

  void ReadGroup(const Group& group, const toml::node& node, const std::string& name) {
    const toml::array* tables = node.as_array();
    if (tables == nullptr) {
      WrongType(node, name, "[[" + name + "]] tables");
      return;
    }
    for (std::size_t i = 0; i < tables->size(); ++i) {
      const toml::node& entry = *tables->get(i);
      std::string entryName = name + "[" + std::to_string(i + 1) + "]";
      if (i >= group.capacity) {
        Error(LineOf(entry), entryName,
              "too many [[" + name + "]] tables: at most " + std::to_string(group.capacity));
        return;
      }
      const toml::table* table = entry.as_table();
      if (table == nullptr) {
        WrongType(entry, entryName, "a table");
        continue;
      }
      for (auto&& [key, value] : *table) {
        std::string keyName = entryName + "." + std::string(key.str());
        const FieldLayout* field = FindField(group.table, key.str());
        if (field == nullptr) {
          Error(key.source().begin.line, keyName, "unknown key");
          continue;
        }
        ReadValue(*field, i, value, keyName);
      }
    }
  }

  // A count above the number of tables given leaves the rest of its entries empty, which the
  // processor would use as they stand.
  void CheckCount(const Group& group, const toml::table& root) {
    if (group.countKey.empty()) {
      return;
    }
    const toml::node* count = root.get(group.countKey);
    if (count == nullptr || !count->is_integer()) {
      return;
    }
    std::size_t given = 0;
    if (const toml::array* tables = root.get_as<toml::array>(group.table)) {
      given = std::min(tables->size(), group.capacity);
    }
    std::int64_t wanted = count->as_integer()->get();
    // A count beyond the capacity is refused on its own.
    if (wanted > static_cast<std::int64_t>(given) &&
        wanted <= static_cast<std::int64_t>(group.capacity)) {
      Warn(LineOf(*count), std::string(group.countKey),
           std::to_string(wanted) + " entries counted but " + std::to_string(given) + " [[" +
               std::string(group.table) + "]] tables given; the others are empty");
    }
  }

  void ReadRoot(const toml::table& root) {
    for (auto&& [key, value] : root) {
      std::string name(key.str());
      if (const Group* group = FindGroup(name)) {
        ReadGroup(*group, value, name);
      } else if (const FieldLayout* field = FindField("", name)) {
        ReadValue(*field, 0, value, name);
      } else {
        Error(key.source().begin.line, name, "unknown key");
      }
    }
    for (const Group& group : kGroups) {
      CheckCount(group, root);
    }
  }
};

// A TOML basic string of CP437 text: UTF-8, with quotes, backslashes and control characters
// escaped so that every byte comes back.
std::string Quote(const std::string& cp437) {
  std::string out = "\"";
  for (char c : platform::Cp437ToUtf8(cp437)) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Attribute words and section masks read best as bits.
bool ShownInHex(const FieldLayout& field) {
  return field.name == "ForwardAttribute" || field.name == "ForwardSections";
}

std::string ValueText(config::ConfigRecord& record, const FieldLayout& field, std::size_t index) {
  return std::visit(
      [&](auto* element) -> std::string {
        using T = std::remove_pointer_t<decltype(element)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return Quote(*element);
        } else if constexpr (std::is_same_v<T, bool>) {
          return *element ? "true" : "false";
        } else {
          if (ShownInHex(field)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(*element));
            return hex;
          }
          return std::to_string(static_cast<int>(*element));
        }
      },
      config::FieldElement(record, field, index));
}

bool IsDefault(config::ConfigRecord& record, const FieldLayout& field, std::size_t index) {
  return std::visit(
      [](auto* element) {
        using T = std::remove_pointer_t<decltype(element)>;
        return *element == T{};
      },
      config::FieldElement(record, field, index));
}

// Tables up to the last entry that holds anything, and at least as many as are counted.
std::size_t TablesToWrite(config::ConfigRecord& record, const Group& group) {
  std::size_t tables = 0;
  if (group.countKey == "SectionCount") {
    tables = std::min<std::size_t>(record.SectionCount, group.capacity);
  } else if (group.countKey == "ForwardCount") {
    tables = std::min<std::size_t>(record.ForwardCount, group.capacity);
  }
  for (const FieldLayout& field : config::RecordLayout()) {
    if (field.tomlTable != group.table) {
      continue;
    }
    for (std::size_t k = field.elements; k > tables; --k) {
      if (!IsDefault(record, field, k - 1)) {
        tables = k;
        break;
      }
    }
  }
  return tables;
}

constexpr std::string_view kExample = R"(# Dorvane configuration.
# Build the binary record with:  dorvane-cfg build dorvane.toml dorvane.cfg
# Strings are UTF-8 here and code page 437 in the record; a character that code page 437
# lacks is refused. Paths and file names hold at most 40 characters; a backslash reads as '/'.
# A directory without a trailing '/' gets one when the record is loaded.

# The system operator: the sender of forwarded NodeDiffs (the first 36 characters are used).
SysopName = "Jürgen Beispiel"
# This system's own FidoNet address (zone:net/node or zone:net/node.point).
OwnerAddress = "2:2448/1000"
# The NodeList compiler started after a list was updated; empty for none.
CompilerCommand = "crashlist /var/spool/ftn/nodelist"

NodeListPath = "/var/spool/ftn/nodelist/"   # the NodeLists
NodeDiffPath = "/var/spool/ftn/inbound/"    # where NodeDiffs and their TIC files arrive
NetmailPath = "/var/spool/ftn/netmail/"     # forwarding netmail (the outbound when DirectOutbound)
MoveDiffPath = "/var/spool/ftn/nodediff/"   # used NodeDiffs are moved here; empty keeps them
# The log file; empty is dorvane.log beside the program, a directory ending in '/' gets dorvane.log.
LogFile = "/var/log/ftn/"
ForwardTemplate = "/etc/ftn/forward.txt"    # body text of forwarding netmail
FlagPath = "/var/spool/ftn/flags/"          # busy flag and freeze semaphores

DeleteNodeList = true     # delete the old NodeList after a clean update
DeleteNodeDiff = false    # delete the used NodeDiff (then nothing is moved or forwarded)
DeleteTicFiles = true     # delete the TIC files that announce the applied NodeDiff
LogEnabled = true
CheckCrc = true           # verify the CRC the new NodeList announces
InsideIndex = false       # trimmed NodeLists: index inside the list (true) or beside it (false)
DirectOutbound = false    # forward by flow files and packets instead of *.MSG netmail
UseBusyFlag = true        # refuse to run beside another copy

# Real networks as they are. Both settings are off unless set; off, a run does exactly what it
# always did.
# PairByHeader: a NodeDiff is known by its first line alone, which must equal the current
# list's. When none applies seven days on, the days 14, 21, ... 364 days on are tried, the first
# with a matching NodeDiff wins; a NodeDiff that arrives as plain text under a letter-named
# extension is taken as it is; a list header without the network's name (";A  Nodelist for
# Friday, ...") is read by its "--"; and the log says why each NodeDiff left in NodeDiffPath
# did not apply. For tqwNet, which sends plain tqwnet.dNN files, skips weeks and had such
# headers in 2021-2022, and for any network whose NodeDiffs come late.
PairByHeader = false
# ImportFullLists: when no NodeDiff applies, a full NodeList of the section that arrives in
# NodeDiffPath (NODELIST.NNN, or packed as NODELIST.ZNN) and is newer than the current one
# is checked (CheckCrc), put in NodeListPath and becomes current; the arrived file is then
# deleted (DeleteNodeDiff) or moved (MoveDiffPath). For fsxNet, which publishes full lists
# only, and to catch up with any network after missed weeks.
ImportFullLists = false

# Freezing the mailers while the lists change: FreezeSemaphore is created in FlagPath and
# the run waits until MailerCount files matching FrozenPattern answer; 0 means no freezing.
FreezeSemaphore = "dorvane.frz"
FrozenPattern = "*.frozen"
MailerCount = 0

# Sections: pairs of NodeList and NodeDiff base names, at most 13. SectionCount says how many
# of the [[Section]] tables below are worked through.
SectionCount = 1
# Forward entries, at most 100: who is to receive each applied NodeDiff as a file attach,
# as a *.MSG netmail in NetmailPath or, with DirectOutbound, as a flow-file entry and a packet
# in the outbound there. ForwardCount says how many of the [[Forward]] tables below are used;
# 0 forwards nothing.
ForwardCount = 4

# Archivers, at most 11, tried in order on a packed NodeDiff. Signature is hexadecimal, two
# digits per byte; Offset counts from the start of the file, or from its end when negative.
# The unpacker runs as: Name Switches NODEDIFF-FILE -d NodeDiffPath
[[Archiver]]
Name = "unzip"
Switches = "-o -j"
Signature = "504B0304"
Offset = 0

# Address is zone:net/node.point; a missing zone or net is OwnerAddress's. Attribute is the
# FTS-0001 attribute word (0x0001 private, 0x0002 crash, 0x0200 hold, ...); the file-attached
# bit is added. SendTemplate puts ForwardTemplate's text into the message. Sections is a mask:
# bit 0 for section 1, bit 1 for section 2.
[[Forward]]                 # a node, with the template
Name = "Sysop"
Address = "2:2448/1001"
Attribute = 0x0001
SendTemplate = true
Sections = 0x0001

[[Forward]]                 # a node of the owner's net, crash, without the template
Name = "Hub Sysop"
Address = "1002"
Attribute = 0x0002
SendTemplate = false
Sections = 0x0001

[[Forward]]                 # a point of this system, with the template
Name = "Point Sysop"
Address = "2:2448/1000.1"
Attribute = 0x0000
SendTemplate = true
Sections = 0x0001

[[Forward]]                 # another node's point, on hold for pickup, without the template
Name = "Remote Point"
Address = "2:2448/1003.7"
Attribute = 0x0200
SendTemplate = false
Sections = 0x0001

[[Section]]
NodeList = "NODELIST"
NodeDiff = "NODEDIFF"
)";

}  // namespace

TomlResult RecordFromToml(std::string_view text, std::string_view sourceName) {
  TomlResult result;
  toml::table root;
  try {
    root = toml::parse(text, std::string(sourceName));
  } catch (const toml::parse_error& error) {
    result.errors.push_back({error.source().begin.line, error.source().begin.column, "",
                             "syntax error: " + std::string(error.description())});
    return result;
  }
  Reader{result}.ReadRoot(root);
  // The parser keeps keys sorted by name; problems are shown in the order of the text.
  auto byLine = [](const Problem& a, const Problem& b) { return a.line < b.line; };
  std::stable_sort(result.errors.begin(), result.errors.end(), byLine);
  std::stable_sort(result.warnings.begin(), result.warnings.end(), byLine);
  return result;
}

std::string TomlFromRecord(const config::ConfigRecord& record) {
  config::ConfigRecord copy = record;
  std::string out = "# Dorvane configuration (dorvane-cfg dump).\n";
  for (const FieldLayout& field : config::RecordLayout()) {
    if (field.tomlTable.empty()) {
      out += std::string(field.tomlKey) + " = " + ValueText(copy, field, 0) + "\n";
    }
  }
  for (const Group& group : kGroups) {
    std::size_t tables = TablesToWrite(copy, group);
    for (std::size_t k = 0; k < tables; ++k) {
      out += "\n[[" + std::string(group.table) + "]]\n";
      for (const FieldLayout& field : config::RecordLayout()) {
        if (field.tomlTable == group.table) {
          out += std::string(field.tomlKey) + " = " + ValueText(copy, field, k) + "\n";
        }
      }
    }
  }
  return out;
}

std::string ExampleToml() {
  return std::string(kExample);
}

std::string FormatProblem(std::string_view file, const Problem& problem) {
  std::string out(file);
  if (problem.line != 0) {
    out += ":" + std::to_string(problem.line);
    if (problem.column != 0) {
      out += ":" + std::to_string(problem.column);
    }
  }
  out += ": ";
  if (!problem.key.empty()) {
    out += problem.key + ": ";
  }
  return out + problem.reason;
}

}  // namespace cfgtool
