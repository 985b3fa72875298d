#pragma once
// The byte layout of the configuration record, written down once: one table of fields that
// serves the loader, the writer and the configuration tool.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/record.h"

namespace config {

enum class FieldType { kString, kBoolean, kUnsigned8, kUnsigned16, kSigned16 };

struct FieldLayout {
  std::string_view name;  // the field's name, also its TOML key
  FieldType type;
  std::size_t offset;          // of element 1
  std::size_t capacity;        // characters of a string (its slot is capacity + 1 bytes)
  std::size_t elements;        // 1 for a plain field, else the array's length
  std::string_view tomlTable;  // "" for a top-level key, else "Section", "Archiver", "Forward"
  std::string_view tomlKey;    // key inside the TOML table (the name without its prefix)
};

// Every field of the record, in file order.
std::span<const FieldLayout> RecordLayout();

// Element `index` (from 0) of `field` in a record; the alternative held follows the field's
// type (kUnsigned8 -> uint8_t, kUnsigned16 -> uint16_t, kSigned16 -> int16_t). `field` is an
// entry of RecordLayout() or a copy of one; for any other the pointer is null.
using FieldElementRef =
    std::variant<std::string*, bool*, std::uint8_t*, std::uint16_t*, std::int16_t*>;
FieldElementRef FieldElement(ConfigRecord& record, const FieldLayout& field, std::size_t index);

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// Decodes the bytes of a record. A string length byte above its field's capacity is clamped
// to the capacity.
ConfigRecord DecodeRecord(const RecordBytes& bytes);
// Encodes a record; reserved bytes and the bytes after each string's characters are zero.
// Strings longer than their capacity are cut to it (the tool refuses them before).
RecordBytes EncodeRecord(const ConfigRecord& record);

}  // namespace config
