#include "config/layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace config {
namespace {

struct ExpectedField {
  std::string_view name;
  FieldType type;
  std::size_t offset;
  std::size_t capacity;
  std::size_t elements;
  std::string_view tomlTable;
  std::string_view tomlKey;
};

using enum FieldType;

// The record as its description gives it, in file order.
const std::vector<ExpectedField> kExpected = {
    {"SysopName", kString, 2, 81, 1, "", "SysopName"},
    {"OwnerAddress", kString, 84, 61, 1, "", "OwnerAddress"},
    {"CompilerCommand", kString, 146, 40, 1, "", "CompilerCommand"},
    {"NodeListPath", kString, 187, 40, 1, "", "NodeListPath"},
    {"NodeDiffPath", kString, 228, 40, 1, "", "NodeDiffPath"},
    {"NetmailPath", kString, 269, 40, 1, "", "NetmailPath"},
    {"MoveDiffPath", kString, 310, 40, 1, "", "MoveDiffPath"},
    {"LogFile", kString, 351, 40, 1, "", "LogFile"},
    {"ForwardTemplate", kString, 392, 40, 1, "", "ForwardTemplate"},
    {"FlagPath", kString, 433, 40, 1, "", "FlagPath"},
    {"DeleteNodeList", kBoolean, 474, 0, 1, "", "DeleteNodeList"},
    {"DeleteNodeDiff", kBoolean, 475, 0, 1, "", "DeleteNodeDiff"},
    {"DeleteTicFiles", kBoolean, 476, 0, 1, "", "DeleteTicFiles"},
    {"LogEnabled", kBoolean, 477, 0, 1, "", "LogEnabled"},
    {"CheckCrc", kBoolean, 478, 0, 1, "", "CheckCrc"},
    {"InsideIndex", kBoolean, 480, 0, 1, "", "InsideIndex"},
    {"DirectOutbound", kBoolean, 482, 0, 1, "", "DirectOutbound"},
    {"UseBusyFlag", kBoolean, 483, 0, 1, "", "UseBusyFlag"},
    {"ArchiverName", kString, 781, 12, 11, "Archiver", "Name"},
    {"ArchiverSwitches", kString, 924, 15, 11, "Archiver", "Switches"},
    {"ArchiverSignature", kString, 1100, 13, 11, "Archiver", "Signature"},
    {"ArchiverOffset", kSigned16, 1254, 0, 11, "Archiver", "Offset"},
    {"FreezeSemaphore", kString, 1276, 40, 1, "", "FreezeSemaphore"},
    {"FrozenPattern", kString, 1317, 40, 1, "", "FrozenPattern"},
    {"MailerCount", kUnsigned8, 1358, 0, 1, "", "MailerCount"},
    {"SectionCount", kUnsigned8, 1359, 0, 1, "", "SectionCount"},
    {"ForwardCount", kUnsigned8, 1360, 0, 1, "", "ForwardCount"},
    {"ForwardName", kString, 1361, 25, 100, "Forward", "Name"},
    {"ForwardAddress", kString, 3961, 25, 100, "Forward", "Address"},
    {"ForwardAttribute", kUnsigned16, 6561, 0, 100, "Forward", "Attribute"},
    {"ForwardSendTemplate", kBoolean, 6761, 0, 100, "Forward", "SendTemplate"},
    {"ForwardSections", kUnsigned16, 6861, 0, 100, "Forward", "Sections"},
    {"SectionNodeList", kString, 7061, 12, 13, "Section", "NodeList"},
    {"SectionNodeDiff", kString, 7230, 12, 13, "Section", "NodeDiff"},
};

TEST(RecordLayout, EveryFieldAtItsOffset) {
  auto layout = RecordLayout();
  ASSERT_EQ(layout.size(), kExpected.size());
  for (std::size_t i = 0; i < kExpected.size(); ++i) {
    const ExpectedField& want = kExpected[i];
    const FieldLayout& got = layout[i];
    SCOPED_TRACE(std::string(want.name));
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.offset, want.offset);
    EXPECT_EQ(got.capacity, want.capacity);
    EXPECT_EQ(got.elements, want.elements);
    EXPECT_EQ(got.tomlTable, want.tomlTable);
    EXPECT_EQ(got.tomlKey, want.tomlKey);
  }
}

// Writes a distinct marker into every element, encodes, and checks that exactly the reserved
// bytes stay zero and that the record is 7,399 bytes long.
TEST(RecordLayout, FieldsCoverAllButTheReservedBytes) {
  EXPECT_EQ(kRecordSize, 7399u);
  ConfigRecord record;
  for (const FieldLayout& field : RecordLayout()) {
    for (std::size_t k = 0; k < field.elements; ++k) {
      std::visit(
          [&](auto* element) {
            using T = std::remove_pointer_t<decltype(element)>;
            if constexpr (std::is_same_v<T, std::string>) {
              *element = std::string(field.capacity, 'x');
            } else if constexpr (std::is_same_v<T, bool>) {
              *element = true;
            } else if constexpr (std::is_same_v<T, std::uint8_t>) {
              *element = 0xFF;
            } else {
              *element = static_cast<T>(0xFFFF);
            }
          },
          FieldElement(record, field, k));
    }
  }
  RecordBytes bytes = EncodeRecord(record);
  std::set<std::size_t> reserved = {0, 1, 479, 481};
  for (std::size_t at = 484; at <= 780; ++at) {
    reserved.insert(at);
  }
  for (std::size_t at = 0; at < kRecordSize; ++at) {
    if (reserved.count(at) != 0) {
      EXPECT_EQ(bytes[at], 0) << "reserved byte " << at;
    } else {
      EXPECT_NE(bytes[at], 0) << "field byte " << at;
    }
  }
}

TEST(RecordLayout, EncodesFieldsByteForByte) {
  ConfigRecord record;
  record.SysopName = "Ab";
  record.NodeListPath = "C:\\NL";
  record.CheckCrc = true;
  record.ArchiverOffset[1] = -2;
  record.ArchiverSignature[0] = "504B";
  record.SectionCount = 13;
  record.ForwardAttribute[99] = 0x0181;
  record.ForwardSendTemplate[0] = true;
  record.ForwardSections[2] = 0x1234;
  record.SectionNodeDiff[12] = "NODEDIFF";
  RecordBytes bytes = EncodeRecord(record);

  auto slice = [&](std::size_t at, std::size_t size) {
    return std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + size);
  };
  EXPECT_EQ(slice(2, 4), (std::vector<std::uint8_t>{2, 'A', 'b', 0}));
  EXPECT_EQ(slice(187, 7), (std::vector<std::uint8_t>{5, 'C', ':', '\\', 'N', 'L', 0}));
  EXPECT_EQ(slice(477, 3), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(slice(1254, 6), (std::vector<std::uint8_t>{0, 0, 0xFE, 0xFF, 0, 0}));
  EXPECT_EQ(slice(1100, 6), (std::vector<std::uint8_t>{4, '5', '0', '4', 'B', 0}));
  EXPECT_EQ(slice(1358, 3), (std::vector<std::uint8_t>{0, 13, 0}));
  // Entry 100 of ForwardAttribute lies at 6561 + 2 * 99, the last two bytes before
  // ForwardSendTemplate.
  EXPECT_EQ(slice(6759, 3), (std::vector<std::uint8_t>{0x81, 0x01, 1}));
  EXPECT_EQ(slice(6865, 2), (std::vector<std::uint8_t>{0x34, 0x12}));
  // Entry 13 of SectionNodeDiff lies at 7230 + 13 * 12 and ends the record.
  EXPECT_EQ(slice(7386, 13),
            (std::vector<std::uint8_t>{8, 'N', 'O', 'D', 'E', 'D', 'I', 'F', 'F', 0, 0, 0, 0}));
}

TEST(RecordLayout, DecodesLittleEndianAndAnyNonZeroBoolean) {
  RecordBytes bytes{};
  bytes[474] = 0x7F;  // DeleteNodeList
  bytes[483] = 0x01;  // UseBusyFlag
  bytes[1254 + 20] = 0x00;
  bytes[1254 + 21] = 0x80;  // ArchiverOffset entry 11: -32768
  bytes[6861] = 0xFF;
  bytes[6862] = 0xFF;  // ForwardSections entry 1
  bytes[1360] = 100;   // ForwardCount
  ConfigRecord record = DecodeRecord(bytes);
  EXPECT_TRUE(record.DeleteNodeList);
  EXPECT_FALSE(record.DeleteNodeDiff);
  EXPECT_TRUE(record.UseBusyFlag);
  EXPECT_EQ(record.ArchiverOffset[10], -32768);
  EXPECT_EQ(record.ForwardSections[0], 0xFFFF);
  EXPECT_EQ(record.ForwardCount, 100);
}

TEST(RecordLayout, LengthByteAboveCapacityIsClamped) {
  RecordBytes bytes{};
  bytes[187] = 200;  // NodeListPath claims 200 characters
  for (std::size_t at = 188; at < 228; ++at) {
    bytes[at] = 'a';
  }
  bytes[228] = 3;  // NodeDiffPath "XYZ"
  bytes[229] = 'X';
  bytes[230] = 'Y';
  bytes[231] = 'Z';
  bytes[7061] = 0xFF;  // SectionNodeList entry 1 claims 255 characters
  for (std::size_t at = 7062; at < 7074; ++at) {
    bytes[at] = 'N';
  }
  // Characters after the length are ignored.
  bytes[84] = 1;
  bytes[85] = '2';
  bytes[86] = ':';
  ConfigRecord record = DecodeRecord(bytes);
  EXPECT_EQ(record.NodeListPath, std::string(40, 'a'));
  EXPECT_EQ(record.NodeDiffPath, "XYZ");
  EXPECT_EQ(record.SectionNodeList[0], std::string(12, 'N'));
  EXPECT_EQ(record.SectionNodeList[1], "");
  EXPECT_EQ(record.OwnerAddress, "2");
}

TEST(RecordLayout, EncodeCutsOverlongStringsAndRoundTrips) {
  ConfigRecord record;
  record.SysopName = std::string(90, 'S');
  record.ForwardName[4] = "Point \x81ser";
  record.ArchiverOffset[3] = 32767;
  record.MailerCount = 255;
  ConfigRecord back = DecodeRecord(EncodeRecord(record));
  EXPECT_EQ(back.SysopName, std::string(81, 'S'));
  EXPECT_EQ(back.NodeDiffPath, "");
  record.SysopName.resize(81);
  EXPECT_EQ(back, record);
}

}  // namespace
}  // namespace config
