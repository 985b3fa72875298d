// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion between the TOML configuration and the binary record, driven by the record's
// field table so that every field has exactly one TOML key.
#include "config/toml.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include <toml++/toml.h>

#include "config/layout.h"
#include "config/tomlguard.h"
#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "text/hex.h"
#include "text/literal.h"

namespace config {

namespace {

// An array of tables: its name, how many entries it has, and the field that counts the used
// ones, all from the field table.
struct Group {
  std::string_view table;
  std::size_t capacity = 0;
  const FieldLayout* count = nullptr;  // null when every entry is looked at
};

// The arrays of tables in the order of the record, which is the order they are written in.
std::vector<Group> Groups() {
  std::vector<Group> groups;
  for (const FieldLayout& field : RecordLayout()) {
    if (!field.tomlTable.empty() && (groups.empty() || groups.back().table != field.tomlTable)) {
      groups.push_back({field.tomlTable, field.elements});
    }
  }
  for (const FieldLayout& field : RecordLayout()) {
    for (Group& group : groups) {
      if (field.toml.counts == group.table) {
        group.count = &field;
      }
    }
  }
  return groups;
}

const std::vector<Group>& AllGroups() {
  static const std::vector<Group> groups = Groups();
  return groups;
}

const Group* FindGroup(std::string_view table) {
  for (const Group& group : AllGroups()) {
    if (group.table == table) {
      return &group;
    }
  }
  return nullptr;
}

const FieldLayout* FindField(std::string_view table, std::string_view key) {
  for (const FieldLayout& field : RecordLayout()) {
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
  if (const Group* counted = FindGroup(field.toml.counts)) {
    return {0, static_cast<std::int64_t>(counted->capacity)};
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

// A section's base name becomes the names of the run's files: NODELIST.052, and while it is
// written NODELIST.052.4194304-7.dorvane-new, 26 bytes more than the base name. The rest of
// the longest name a directory entry takes is the base name's.
constexpr std::size_t kRoomAfterBaseName = 32;
// A stored message keeps 36 characters of a name, a packet 35: what both hold whole.
constexpr std::size_t kLongestAddressee = 35;

struct TextLimit {
  std::size_t longest;
  bool inBytes;              // counted in bytes of UTF-8, as the system counts them
  std::string_view forWhat;  // what the limit is of, for the refusal
};

TextLimit LimitOf(const FieldLayout& field) {
  switch (field.toml.width) {
    case TomlWidth::kPath:
      return {platform::kLongestPath, true, " for a path"};
    case TomlWidth::kCommand:
      return {platform::kLongestArgument, true, " for a command"};
    case TomlWidth::kBaseName:
      return {platform::kLongestName - kRoomAfterBaseName, true, " for a base name"};
    case TomlWidth::kMessageName:
      return {kLongestAddressee, false, " for a message's addressee"};
    case TomlWidth::kRecord:
      break;
  }
  return {field.capacity, false, ""};
}

// Element 1 of a plain number or boolean field set to `value` (a boolean is true unless 0).
void SetNumber(ConfigRecord& record, const FieldLayout& field, std::uint64_t value) {
  std::visit(
      [&](auto* element) {
        using T = std::remove_pointer_t<decltype(element)>;
        if constexpr (std::is_same_v<T, bool>) {
          *element = value != 0;
        } else if constexpr (!std::is_same_v<T, std::string>) {
          *element = static_cast<T>(value);
        }
      },
      FieldElement(record, field, 0));
}

// Element 1 of a plain unsigned number field.
std::size_t NumberOf(ConfigRecord& record, const FieldLayout& field) {
  return std::visit(
      [](auto* element) -> std::size_t {
        using T = std::remove_pointer_t<decltype(element)>;
        if constexpr (std::is_unsigned_v<T> && !std::is_same_v<T, bool>) {
          return *element;
        } else {
          return 0;
        }
      },
      FieldElement(record, field, 0));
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
    const std::string& utf8 = node.as_string()->get();
    std::optional<std::string> cp437 = platform::Utf8ToCp437(utf8);
    if (!cp437) {
      Error(LineOf(node), key, "has a character with no code page 437 form");
      return;
    }
    const TextLimit limit = LimitOf(field);
    // The system counts the bytes it is given, which are UTF-8; a format counts characters.
    const std::size_t length = limit.inBytes ? utf8.size() : cp437->size();
    if (length > limit.longest) {
      Error(LineOf(node), key,
            "too long" + std::string(limit.forWhat) + ": " + std::to_string(length) +
                (limit.inBytes ? " bytes" : " characters") + ", at most " +
                std::to_string(limit.longest));
      return;
    }
    if (cp437->size() > field.capacity) {
      result.beyondRecord.push_back({LineOf(node), 0, key,
                                     std::to_string(cp437->size()) + " characters, more than the " +
                                         std::to_string(field.capacity) +
                                         " the binary record holds"});
    }
    if (field.toml.hexText && !IsHexSignature(*cp437)) {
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
        FieldElement(result.record, field, index));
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
    if (group.count == nullptr) {
      return;
    }
    const toml::node* count = root.get(group.count->tomlKey);
    if (count == nullptr || !count->is_integer()) {
      return;
    }
    const std::size_t given = TablesGiven(group, root);
    std::int64_t wanted = count->as_integer()->get();
    // A count beyond the capacity is refused on its own.
    if (wanted > static_cast<std::int64_t>(given) &&
        wanted <= static_cast<std::int64_t>(group.capacity)) {
      Warn(LineOf(*count), std::string(group.count->tomlKey),
           std::to_string(wanted) + " entries counted but " + std::to_string(given) + " [[" +
               std::string(group.table) + "]] tables given; the others are empty");
    }
  }

  static std::size_t TablesGiven(const Group& group, const toml::table& root) {
    const toml::array* tables = root.get_as<toml::array>(group.table);
    return tables == nullptr ? 0 : std::min(tables->size(), group.capacity);
  }

  // An absent count counts the tables given, so that a [[Section]] written is a section worked
  // on; an explicit count still wins.
  void DefaultCounts(const toml::table& root) {
    for (const Group& group : AllGroups()) {
      if (group.count == nullptr || root.contains(group.count->tomlKey)) {
        continue;
      }
      SetNumber(result.record, *group.count, TablesGiven(group, root));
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
    for (const Group& group : AllGroups()) {
      CheckCount(group, root);
    }
    DefaultCounts(root);
  }
};

// A TOML basic string of CP437 text: UTF-8, with quotes, backslashes and control characters
// escaped so that every byte comes back.
std::string TomlString(const std::string& cp437) {
  return text::StringLiteral(platform::Cp437ToUtf8(cp437));
}

std::string ValueText(ConfigRecord& record, const FieldLayout& field, std::size_t index) {
  return std::visit(
      [&](auto* element) -> std::string {
        using T = std::remove_pointer_t<decltype(element)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return TomlString(*element);
        } else if constexpr (std::is_same_v<T, bool>) {
          return *element ? "true" : "false";
        } else {
          if (field.toml.hexadecimal) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(*element));
            return hex;
          }
          return std::to_string(static_cast<int>(*element));
        }
      },
      FieldElement(record, field, index));
}

bool IsDefault(ConfigRecord& record, const FieldLayout& field, std::size_t index) {
  return std::visit(
      [](auto* element) {
        using T = std::remove_pointer_t<decltype(element)>;
        return *element == T{};
      },
      FieldElement(record, field, index));
}

// Tables up to the last entry that holds anything, and at least as many as are counted.
std::size_t TablesToWrite(ConfigRecord& record, const Group& group) {
  std::size_t tables = 0;
  if (group.count != nullptr) {
    tables = std::min<std::size_t>(NumberOf(record, *group.count), group.capacity);
  }
  for (const FieldLayout& field : RecordLayout()) {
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

std::string CodePointName(char32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

Problem SyntaxError(const toml::parse_error& error) {
  return {error.source().begin.line, error.source().begin.column, "",
          "syntax error: " + std::string(error.description())};
}

// The text parsed only once its ASCII shadow has shown the parser will ask nothing of its
// characters above ASCII (tomlguard.h); a syntax error goes to `errors`.
std::optional<toml::table> Parse(std::string_view text, std::string_view sourceName,
                                 std::vector<Problem>& errors) {
  if (std::optional<Problem> problem = FindInvalidUtf8(text)) {
    errors.push_back(*problem);
    return std::nullopt;
  }
  if (std::optional<Problem> problem = FindNestingBeyondLimits(text)) {
    errors.push_back(*problem);
    return std::nullopt;
  }
  try {
    (void)toml::parse(AsciiShadow(text), std::string(sourceName));
  } catch (const toml::parse_error& error) {
    Problem problem = SyntaxError(error);
    if (std::optional<char32_t> code = CharacterAboveAsciiAt(text, problem.line, problem.column)) {
      problem.reason += " ('?' stands for " + CodePointName(*code) + ")";
    }
    errors.push_back(problem);
    return std::nullopt;
  }
  if (std::optional<Problem> problem = FindContinuationOutsideAscii(text)) {
    errors.push_back(*problem);
    return std::nullopt;
  }
  try {
    return toml::parse(text, std::string(sourceName));
  } catch (const toml::parse_error& error) {
    errors.push_back(SyntaxError(error));
    return std::nullopt;
  }
}

}  // namespace

TomlResult RecordFromToml(std::string_view text, std::string_view sourceName) {
  TomlResult result;
  for (const FieldLayout& field : RecordLayout()) {
    if (field.toml.absent != 0) {
      SetNumber(result.record, field, field.toml.absent);
    }
  }
  std::optional<toml::table> root = Parse(text, sourceName, result.errors);
  if (!root) {
    return result;
  }
  Reader{result}.ReadRoot(*root);
  // The parser keeps keys sorted by name; problems are shown in the order of the text.
  auto byLine = [](const Problem& a, const Problem& b) { return a.line < b.line; };
  std::stable_sort(result.errors.begin(), result.errors.end(), byLine);
  std::stable_sort(result.warnings.begin(), result.warnings.end(), byLine);
  std::stable_sort(result.beyondRecord.begin(), result.beyondRecord.end(), byLine);
  return result;
}

bool ReadsAsToml(std::string_view text) {
  std::vector<Problem> errors;
  const std::optional<toml::table> root = Parse(text, "", errors);
  return root && !root->empty();
}

std::string TomlFromRecord(const ConfigRecord& record) {
  ConfigRecord copy = record;
  std::string out = "# Dorvane configuration (dorvane-cfg dump).\n";
  for (const FieldLayout& field : RecordLayout()) {
    if (field.tomlTable.empty()) {
      out += std::string(field.tomlKey) + " = " + ValueText(copy, field, 0) + "\n";
    }
  }
  for (const Group& group : AllGroups()) {
    std::size_t tables = TablesToWrite(copy, group);
    for (std::size_t k = 0; k < tables; ++k) {
      out += "\n[[" + std::string(group.table) + "]]\n";
      for (const FieldLayout& field : RecordLayout()) {
        if (field.tomlTable == group.table) {
          out += std::string(field.tomlKey) + " = " + ValueText(copy, field, k) + "\n";
        }
      }
    }
  }
  return out;
}

// The processor decodes any other character in its own way, so such a text is kept by the
// reader but pointed out.
bool IsHexSignature(std::string_view text) {
  return text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), [](char c) {
           return text::UpperHexDigitValue(c).has_value();
         });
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

}  // namespace config
