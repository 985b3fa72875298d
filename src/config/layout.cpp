// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration record's byte layout and its decoding and encoding. The table below is the
// only place that knows where a field lies; the loader, the record writer and the
// configuration tool all work from it.
#include "config/layout.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace config {

namespace {

using ElementAccess = FieldElementRef (*)(ConfigRecord&, std::size_t);

template <auto Member>
FieldElementRef Plain(ConfigRecord& record, std::size_t) {
  return &(record.*Member);
}

template <auto Member>
FieldElementRef Element(ConfigRecord& record, std::size_t index) {
  return &(record.*Member)[index];
}

struct FieldBinding {
  FieldLayout layout;
  ElementAccess access;
};

using enum FieldType;
using R = ConfigRecord;

// The TOML widths of texts that are not held to the record's (layout.h).
constexpr TomlForm kPathText{.width = TomlWidth::kPath};
constexpr TomlForm kCommandText{.width = TomlWidth::kCommand};
constexpr TomlForm kBaseNameText{.width = TomlWidth::kBaseName};
constexpr TomlForm kAddresseeText{.width = TomlWidth::kMessageName};
// Signatures are bytes as hexadecimal text; attribute words and section masks are bits.
constexpr TomlForm kSignatureText{.hexText = true};
constexpr TomlForm kBits{.hexadecimal = true};

// The record in file order. Bytes 0-1, 479 and 481 are reserved: never read, written as zero.
// Bytes 484-780 hold the extension block (layout.h): the signature at 484, the length byte at
// 488 and the extension fields from 489 on; the rest of the range is reserved. A field added
// to the block goes after the last one, and the length byte grows with it. SysopName and
// OwnerAddress sit in slots of 82 and 62 bytes, so they hold 81 and 61 characters; the other
// strings are 40-character fields of 41 bytes.
constexpr FieldBinding kBindings[] = {
    {{"SysopName", kString, 2, 81, 1, "", "SysopName"}, Plain<&R::SysopName>},
    {{"OwnerAddress", kString, 84, 61, 1, "", "OwnerAddress"}, Plain<&R::OwnerAddress>},
    {{"CompilerCommand", kString, 146, 40, 1, "", "CompilerCommand", false, kCommandText},
     Plain<&R::CompilerCommand>},
    {{"NodeListPath", kString, 187, 40, 1, "", "NodeListPath", false, kPathText},
     Plain<&R::NodeListPath>},
    {{"NodeDiffPath", kString, 228, 40, 1, "", "NodeDiffPath", false, kPathText},
     Plain<&R::NodeDiffPath>},
    {{"NetmailPath", kString, 269, 40, 1, "", "NetmailPath", false, kPathText},
     Plain<&R::NetmailPath>},
    {{"MoveDiffPath", kString, 310, 40, 1, "", "MoveDiffPath", false, kPathText},
     Plain<&R::MoveDiffPath>},
    {{"LogFile", kString, 351, 40, 1, "", "LogFile", false, kPathText}, Plain<&R::LogFile>},
    {{"ForwardTemplate", kString, 392, 40, 1, "", "ForwardTemplate", false, kPathText},
     Plain<&R::ForwardTemplate>},
    {{"FlagPath", kString, 433, 40, 1, "", "FlagPath", false, kPathText}, Plain<&R::FlagPath>},
    {{"DeleteNodeList", kBoolean, 474, 0, 1, "", "DeleteNodeList"}, Plain<&R::DeleteNodeList>},
    {{"DeleteNodeDiff", kBoolean, 475, 0, 1, "", "DeleteNodeDiff"}, Plain<&R::DeleteNodeDiff>},
    {{"DeleteTicFiles", kBoolean, 476, 0, 1, "", "DeleteTicFiles"}, Plain<&R::DeleteTicFiles>},
    {{"LogEnabled", kBoolean, 477, 0, 1, "", "LogEnabled", false, {.absent = 1}},
     Plain<&R::LogEnabled>},
    {{"CheckCrc", kBoolean, 478, 0, 1, "", "CheckCrc", false, {.absent = 1}}, Plain<&R::CheckCrc>},
    {{"InsideIndex", kBoolean, 480, 0, 1, "", "InsideIndex"}, Plain<&R::InsideIndex>},
    {{"DirectOutbound", kBoolean, 482, 0, 1, "", "DirectOutbound"}, Plain<&R::DirectOutbound>},
    {{"UseBusyFlag", kBoolean, 483, 0, 1, "", "UseBusyFlag"}, Plain<&R::UseBusyFlag>},
    {{"PairByHeader", kBoolean, 489, 0, 1, "", "PairByHeader", true}, Plain<&R::PairByHeader>},
    {{"ImportFullLists", kBoolean, 490, 0, 1, "", "ImportFullLists", true},
     Plain<&R::ImportFullLists>},
    // Left out of a TOML text, a weekly list two issues late is warned about; a record without
    // the extension block reads 0, never.
    {{"StaleAfterDays", kUnsigned16, 491, 0, 1, "", "StaleAfterDays", true, {.absent = 14}},
     Plain<&R::StaleAfterDays>},
    // Left out of a TOML text, a mailer that never answers holds a run up for ten minutes, not
    // for ever; a record without the field reads 0, no limit.
    {{"FreezeWaitSeconds", kUnsigned16, 493, 0, 1, "", "FreezeWaitSeconds", true, {.absent = 600}},
     Plain<&R::FreezeWaitSeconds>},
    // Left out of a TOML text, the log tells what each NodeDiff changed; a record without the
    // field reads false, and a run does what it always did.
    {{"LogChanges", kBoolean, 495, 0, 1, "", "LogChanges", true, {.absent = 1}},
     Plain<&R::LogChanges>},
    {{"ArchiverName", kString, 781, 12, kArchiverCount, "Archiver", "Name", false, kPathText},
     Element<&R::ArchiverName>},
    {{"ArchiverSwitches", kString, 924, 15, kArchiverCount, "Archiver", "Switches", false,
      kCommandText},
     Element<&R::ArchiverSwitches>},
    {{"ArchiverSignature", kString, 1100, 13, kArchiverCount, "Archiver", "Signature", false,
      kSignatureText},
     Element<&R::ArchiverSignature>},
    {{"ArchiverOffset", kSigned16, 1254, 0, kArchiverCount, "Archiver", "Offset"},
     Element<&R::ArchiverOffset>},
    {{"FreezeSemaphore", kString, 1276, 40, 1, "", "FreezeSemaphore", false, kPathText},
     Plain<&R::FreezeSemaphore>},
    {{"FrozenPattern", kString, 1317, 40, 1, "", "FrozenPattern", false, kPathText},
     Plain<&R::FrozenPattern>},
    {{"MailerCount", kUnsigned8, 1358, 0, 1, "", "MailerCount"}, Plain<&R::MailerCount>},
    {{"SectionCount", kUnsigned8, 1359, 0, 1, "", "SectionCount", false, {.counts = "Section"}},
     Plain<&R::SectionCount>},
    {{"ForwardCount", kUnsigned8, 1360, 0, 1, "", "ForwardCount", false, {.counts = "Forward"}},
     Plain<&R::ForwardCount>},
    {{"ForwardName", kString, 1361, 25, kForwardCapacity, "Forward", "Name", false, kAddresseeText},
     Element<&R::ForwardName>},
    {{"ForwardAddress", kString, 3961, 25, kForwardCapacity, "Forward", "Address"},
     Element<&R::ForwardAddress>},
    {{"ForwardAttribute", kUnsigned16, 6561, 0, kForwardCapacity, "Forward", "Attribute", false,
      kBits},
     Element<&R::ForwardAttribute>},
    {{"ForwardSendTemplate", kBoolean, 6761, 0, kForwardCapacity, "Forward", "SendTemplate"},
     Element<&R::ForwardSendTemplate>},
    {{"ForwardSections", kUnsigned16, 6861, 0, kForwardCapacity, "Forward", "Sections", false,
      kBits},
     Element<&R::ForwardSections>},
    {{"SectionNodeList", kString, 7061, 12, kSectionCapacity, "Section", "NodeList", false,
      kBaseNameText},
     Element<&R::SectionNodeList>},
    {{"SectionNodeDiff", kString, 7230, 12, kSectionCapacity, "Section", "NodeDiff", false,
      kBaseNameText},
     Element<&R::SectionNodeDiff>},
};

constexpr std::size_t kFieldCount = std::size(kBindings);

constexpr std::array<FieldLayout, kFieldCount> LayoutsOf() {
  std::array<FieldLayout, kFieldCount> layouts{};
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    layouts[i] = kBindings[i].layout;
  }
  return layouts;
}

constexpr std::array<FieldLayout, kFieldCount> kLayouts = LayoutsOf();

constexpr std::size_t ElementSize(const FieldLayout& field) {
  switch (field.type) {
    case kString:
      return field.capacity + 1;
    case kBoolean:
    case kUnsigned8:
      return 1;
    case kUnsigned16:
    case kSigned16:
      return 2;
  }
  return 0;
}

constexpr std::size_t FieldEnd(const FieldLayout& field) {
  return field.offset + ElementSize(field) * field.elements;
}

// The length byte of the block: the extension fields from 489 to the end of the last one.
constexpr std::size_t ExtensionFieldsLength() {
  std::size_t end = kExtensionFieldsOffset;
  for (const FieldLayout& field : kLayouts) {
    if (field.extension) {
      end = std::max(end, FieldEnd(field));
    }
  }
  return end - kExtensionFieldsOffset;
}

// The table must tile the record without overlaps, in file order, and end at its last byte;
// the extension fields, and only they, lie in the block behind its length byte, within the
// reach of that byte.
constexpr bool LayoutFitsRecord() {
  std::size_t end = 0;
  for (const FieldLayout& field : kLayouts) {
    if (field.offset < end || field.elements == 0) {
      return false;
    }
    const bool inBlock = field.offset >= kExtensionOffset && field.offset < kExtensionEnd;
    if (field.extension != inBlock ||
        (field.extension &&
         (field.offset < kExtensionFieldsOffset ||
          FieldEnd(field) > std::min<std::size_t>(kExtensionEnd, kExtensionFieldsOffset + 255)))) {
      return false;
    }
    end = FieldEnd(field);
  }
  return end == kRecordSize;
}
static_assert(LayoutFitsRecord(), "the field table does not fit the 7,399-byte record");

// A count is a plain unsigned byte of the top level that counts an array of tables there is,
// whose length the byte can hold.
constexpr bool CountsNameTables() {
  for (const FieldLayout& count : kLayouts) {
    if (count.toml.counts.empty()) {
      continue;
    }
    bool found = false;
    for (const FieldLayout& field : kLayouts) {
      found = found || (field.tomlTable == count.toml.counts && field.elements <= 255);
    }
    if (!found || count.type != kUnsigned8 || count.elements != 1 || !count.tomlTable.empty()) {
      return false;
    }
  }
  return true;
}
static_assert(CountsNameTables(), "a count of the field table counts no array of tables");

std::uint16_t Get16(const RecordBytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void Put16(RecordBytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

struct DecodeElement {
  const RecordBytes& bytes;
  const FieldLayout& field;
  std::size_t at;

  void operator()(std::string* text) const {
    // A length byte beyond the capacity would reach into the next field: it is clamped.
    std::size_t length = std::min<std::size_t>(bytes[at], field.capacity);
    text->assign(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
  }
  void operator()(bool* value) const { *value = bytes[at] != 0; }
  void operator()(std::uint8_t* value) const { *value = bytes[at]; }
  void operator()(std::uint16_t* value) const { *value = Get16(bytes, at); }
  void operator()(std::int16_t* value) const {
    *value = static_cast<std::int16_t>(Get16(bytes, at));
  }
};

// Reads the element only; the pointers are mutable because the accessors are shared.
struct EncodeElement {
  RecordBytes& bytes;
  const FieldLayout& field;
  std::size_t at;

  void operator()(std::string* text) const {
    std::size_t length = std::min(text->size(), field.capacity);
    bytes[at] = static_cast<std::uint8_t>(length);
    std::memcpy(bytes.data() + at + 1, text->data(), length);
  }
  void operator()(bool* value) const { bytes[at] = *value ? 1 : 0; }
  void operator()(std::uint8_t* value) const { bytes[at] = *value; }
  void operator()(std::uint16_t* value) const { Put16(bytes, at, *value); }
  void operator()(std::int16_t* value) const {
    Put16(bytes, at, static_cast<std::uint16_t>(*value));
  }
};

}  // namespace

std::span<const FieldLayout> RecordLayout() {
  return kLayouts;
}

FieldElementRef FieldElement(ConfigRecord& record, const FieldLayout& field, std::size_t index) {
  const FieldLayout* first = kLayouts.data();
  if (&field >= first && &field < first + kFieldCount) {
    return kBindings[&field - first].access(record, index);
  }
  // A copy of an entry: found by its name.
  for (const FieldBinding& binding : kBindings) {
    if (binding.layout.name == field.name) {
      return binding.access(record, index);
    }
  }
  return static_cast<std::string*>(nullptr);
}

namespace {

// How many bytes of extension fields the record holds: what its length byte says when the
// block's signature is there, none otherwise.
std::size_t ExtensionLengthOf(const RecordBytes& bytes) {
  const bool hasSignature = std::equal(kExtensionSignature.begin(), kExtensionSignature.end(),
                                       bytes.begin() + kExtensionOffset);
  return hasSignature ? bytes[kExtensionLengthOffset] : 0;
}

bool IsZero(ConfigRecord& record, const FieldLayout& field, std::size_t index) {
  return std::visit(
      [](auto* element) {
        using T = std::remove_pointer_t<decltype(element)>;
        return *element == T{};
      },
      FieldElement(record, field, index));
}

// True when an extension field holds anything but zero, so the record needs the block.
bool UsesExtension(ConfigRecord& record) {
  for (const FieldLayout& field : kLayouts) {
    for (std::size_t k = 0; field.extension && k < field.elements; ++k) {
      if (!IsZero(record, field, k)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

ConfigRecord DecodeRecord(const RecordBytes& bytes) {
  ConfigRecord record;
  const std::size_t extensionEnd = kExtensionFieldsOffset + ExtensionLengthOf(bytes);
  for (const FieldLayout& field : kLayouts) {
    if (field.extension && FieldEnd(field) > extensionEnd) {
      continue;
    }
    for (std::size_t k = 0; k < field.elements; ++k) {
      std::size_t at = field.offset + ElementSize(field) * k;
      std::visit(DecodeElement{bytes, field, at}, FieldElement(record, field, k));
    }
  }
  return record;
}

RecordBytes EncodeRecord(const ConfigRecord& record) {
  RecordBytes bytes{};
  // The accessors hand out mutable references; encoding only reads through them.
  auto& source = const_cast<ConfigRecord&>(record);
  const bool withExtension = UsesExtension(source);
  if (withExtension) {
    std::copy(kExtensionSignature.begin(), kExtensionSignature.end(),
              bytes.begin() + kExtensionOffset);
    bytes[kExtensionLengthOffset] = static_cast<std::uint8_t>(ExtensionFieldsLength());
  }
  for (const FieldLayout& field : kLayouts) {
    if (field.extension && !withExtension) {
      continue;
    }
    for (std::size_t k = 0; k < field.elements; ++k) {
      std::size_t at = field.offset + ElementSize(field) * k;
      std::visit(EncodeElement{bytes, field, at}, FieldElement(source, field, k));
    }
  }
  return bytes;
}

}  // namespace config
