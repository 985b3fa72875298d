// SPDX-License-Identifier: GPL-2.0-or-later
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

// The extension block: settings beyond the classic record, in the bytes 484 to 780 that it
// leaves reserved. Other editors leave those bytes undefined, so a record has the block only
// when they begin with the signature; then the length byte says how many bytes of fields
// follow it. A field is read only when it lies wholly within that length, so a record written
// before a field was added reads that field as zero, and a program that knows fewer fields
// than a record holds reads the ones it knows.
inline constexpr std::size_t kExtensionOffset = 484;
inline constexpr std::array<std::uint8_t, 4> kExtensionSignature = {'D', 'V', 'X', 'B'};
inline constexpr std::size_t kExtensionLengthOffset = 488;
inline constexpr std::size_t kExtensionFieldsOffset = 489;
inline constexpr std::size_t kExtensionEnd = 781;  // the first byte after the block's range

// How long a text may be in the TOML form. The binary record holds a text in its field's
// capacity; a TOML file is read as it is, so there a text is held only to what the system, or
// the format the value goes into, takes.
enum class TomlWidth {
  kRecord,       // the field's capacity (addresses, the sysop's name, signatures)
  kPath,         // a path the system is given: platform::kLongestPath bytes
  kCommand,      // a command or switches a started program is given: kLongestArgument bytes
  kBaseName,     // a section's base name, with room for what the run adds to it
  kMessageName,  // an addressee's name: what a stored message and a packet both hold whole
};

// What the TOML form does with a field beyond what its type says.
struct TomlForm {
  TomlWidth width = TomlWidth::kRecord;  // strings only
  // The value of a key left out, for a number or a boolean (1 is true). A key left out must
  // not switch a safeguard off, so some fields are not 0 there although a record's zero is.
  std::uint16_t absent = 0;
  // The array of tables ("Section", "Forward") whose used entries this count says: its range
  // is the table's length, and left out it counts the tables given.
  std::string_view counts = {};
  bool hexadecimal = false;  // written as 0x and four digits: attribute words and bit masks
  bool hexText = false;      // bytes as hexadecimal text, two upper-case digits per byte
};

struct FieldLayout {
  std::string_view name;  // the field's name, also its TOML key
  FieldType type;
  std::size_t offset;          // of element 1
  std::size_t capacity;        // characters of a string (its slot is capacity + 1 bytes)
  std::size_t elements;        // 1 for a plain field, else the array's length
  std::string_view tomlTable;  // "" for a top-level key, else "Section", "Archiver", "Forward"
  std::string_view tomlKey;    // key inside the TOML table (the name without its prefix)
  bool extension = false;      // lies in the extension block
  TomlForm toml = {};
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
// to the capacity. Extension fields keep their zero default unless the block's signature is
// there and its length byte reaches over them.
ConfigRecord DecodeRecord(const RecordBytes& bytes);
// Encodes a record; reserved bytes and the bytes after each string's characters are zero.
// Strings longer than their capacity are cut to it (the tool refuses them before). The
// extension block is written only when one of its fields is not zero: a record that uses none
// of them is the classic record byte for byte.
RecordBytes EncodeRecord(const ConfigRecord& record);

}  // namespace config
