// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace config {
namespace {

using enum FieldType;

// A record's bytes written out as the record's description gives them: a string is a length
// byte and its characters, a 16-bit value is little-endian, element k of an array starting at
// B with elements of S bytes lies at B + S * (k - 1).
struct ExpectedBytes {
  // Starts at zero, so an offset that no call writes stands for a byte that must be zero in the
  // encoded record, reserved bytes and unused string tails included.
  RecordBytes bytes{};

  // Writes neither padding nor a capacity check: the length must fit one byte and the text must
  // fit its field, or it would spill into the next one. "Sysop Name" at 2 puts 10 at offset 2 and
  // the characters at 3 to 12.
  void String(std::size_t offset, std::string_view text) {
    bytes[offset] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
    }
  }
  void Byte(std::size_t offset, std::uint8_t value) { bytes[offset] = value; }
  // The low byte goes first: 0x1E0E at 491 puts 0x0E at 491 and 0x1E at 492. A negative value has
  // to be passed in its two's complement form.
  void Word(std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
};

// The offset of the first byte in which two records differ; kRecordSize when they are equal.
std::size_t FirstDifference(const RecordBytes& got, const RecordBytes& want) {
  // Both arrays have the same fixed size, so std::mismatch needs no end for the second one. Equal
  // records leave the iterator at the end, which makes the distance kRecordSize; a failing
  // expectation therefore prints the offset to look at.
  return static_cast<std::size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first -
                                  got.begin());
}

// The fields the TOML tool and the loader find by name: where a few of them lie.
TEST(RecordLayout, AFewFieldsAtTheirOffsets) {
  // A string's offset is that of its length byte and its capacity leaves that byte out, so
  // SysopName at 2 with 81 characters ends just before OwnerAddress at 2 + 1 + 81 = 84. Numbers
  // and booleans carry capacity 0, and a field that is no array has one element.
  const struct {
    std::string_view name;
    FieldType type;
    std::size_t offset;
    std::size_t capacity;
    std::size_t elements;
  } cases[] = {
      {"SysopName", kString, 2, 81, 1},           {"OwnerAddress", kString, 84, 61, 1},
      {"LogEnabled", kBoolean, 477, 0, 1},        {"UseBusyFlag", kBoolean, 483, 0, 1},
      {"PairByHeader", kBoolean, 489, 0, 1},      {"ImportFullLists", kBoolean, 490, 0, 1},
      {"StaleAfterDays", kUnsigned16, 491, 0, 1}, {"FreezeWaitSeconds", kUnsigned16, 493, 0, 1},
      {"LogChanges", kBoolean, 495, 0, 1},        {"ArchiverOffset", kSigned16, 1254, 0, 11},
      {"ForwardCount", kUnsigned8, 1360, 0, 1},   {"SectionNodeDiff", kString, 7230, 12, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // Held in one local so that the search and the comparison with end() work on the same range.
    const auto layout = RecordLayout();
    const auto field = std::find_if(layout.begin(), layout.end(),
                                    [&](const FieldLayout& f) { return f.name == c.name; });
    // An ASSERT, because a name missing from the layout would otherwise have the lines below
    // dereference the end iterator.
    ASSERT_NE(field, layout.end());
    EXPECT_EQ(field->type, c.type);
    EXPECT_EQ(field->offset, c.offset);
    EXPECT_EQ(field->capacity, c.capacity);
    EXPECT_EQ(field->elements, c.elements);
  }
}

// Every field holds a value (arrays in their first and last element); the whole record is
// compared with the bytes written out from the description, both ways.
TEST(RecordLayout, WholeRecordByteForByte) {
  // Each assignment to the record is paired with a write to the expected bytes at a literal
  // offset. The offsets are not taken from RecordLayout(), so a mistake in the layout cannot
  // cancel itself out here.
  ConfigRecord record;
  ExpectedBytes expected;
  record.SysopName = "Sysop Name";
  expected.String(2, "Sysop Name");
  record.OwnerAddress = "2:280/10";
  expected.String(84, "2:280/10");
  record.CompilerCommand = "NLCOMP.EXE /Q";
  expected.String(146, "NLCOMP.EXE /Q");
  record.NodeListPath = "C:\\NL\\";
  expected.String(187, "C:\\NL\\");
  record.NodeDiffPath = "C:\\IN\\";
  expected.String(228, "C:\\IN\\");
  record.NetmailPath = "C:\\MAIL\\";
  expected.String(269, "C:\\MAIL\\");
  record.MoveDiffPath = "C:\\OLD\\";
  expected.String(310, "C:\\OLD\\");
  record.LogFile = "C:\\DV.LOG";
  expected.String(351, "C:\\DV.LOG");
  record.ForwardTemplate = "FWD.TXT";
  expected.String(392, "FWD.TXT");
  record.FlagPath = std::string(40, 'F');  // a full field, its 41 bytes up to DeleteNodeList
  expected.String(433, std::string(40, 'F'));
  record.DeleteNodeList = true;
  expected.Byte(474, 1);
  record.DeleteNodeDiff = true;
  expected.Byte(475, 1);
  record.DeleteTicFiles = true;
  expected.Byte(476, 1);
  record.LogEnabled = true;
  expected.Byte(477, 1);
  record.CheckCrc = true;
  expected.Byte(478, 1);
  // Offsets 479 and 481, on either side of this field, get no expected byte and so must come out
  // as zero.
  record.InsideIndex = true;
  expected.Byte(480, 1);
  record.DirectOutbound = true;
  expected.Byte(482, 1);
  record.UseBusyFlag = true;
  expected.Byte(483, 1);
  // The extension block: its signature, the length of its fields, then the fields.
  for (std::size_t i = 0; i < 4; ++i) {
    expected.Byte(484 + i, static_cast<std::uint8_t>("DVXB"[i]));
  }
  // The length counts the bytes behind it: two booleans, two 16-bit values and one boolean make 1
  // + 1 + 2 + 2 + 1 = 7, which covers 489 to 495.
  expected.Byte(488, 7);
  record.PairByHeader = true;
  expected.Byte(489, 1);
  record.ImportFullLists = true;
  expected.Byte(490, 1);
  // The two bytes differ, so an encoder that swapped them would be noticed.
  record.StaleAfterDays = 0x1E0E;
  expected.Word(491, 0x1E0E);
  record.FreezeWaitSeconds = 0x0258;
  expected.Word(493, 0x0258);
  record.LogChanges = true;
  expected.Byte(495, 1);
  // An element takes 13 bytes, a length byte and 12 characters. Eleven of them fill 781 to 923,
  // and the switches follow at 924. Checking the first and the last element pins both the start
  // and the stride of an array.
  record.ArchiverName[0] = "UNZIP";
  expected.String(781, "UNZIP");
  record.ArchiverName[10] = "UNARJ";
  expected.String(781 + 13 * 10, "UNARJ");
  // With a stride of 16 the eleven elements end at 924 + 16 * 11 = 1100, where the signatures
  // begin.
  record.ArchiverSwitches[0] = "-o -qq";
  expected.String(924, "-o -qq");
  record.ArchiverSwitches[10] = "e";
  expected.String(924 + 16 * 10, "e");
  record.ArchiverSignature[0] = "504B0304";
  expected.String(1100, "504B0304");
  record.ArchiverSignature[10] = "60EA";
  expected.String(1100 + 14 * 10, "60EA");
  // The one signed array: -2 is stored as 0xFFFE, that is 0xFE at 1254 and 0xFF at 1255.
  record.ArchiverOffset[0] = -2;
  expected.Word(1254, 0xFFFE);
  record.ArchiverOffset[10] = 0x1234;
  expected.Word(1254 + 2 * 10, 0x1234);
  record.FreezeSemaphore = "FREEZE.NOW";
  expected.String(1276, "FREEZE.NOW");
  record.FrozenPattern = "*.FRZ";
  expected.String(1317, "*.FRZ");
  record.MailerCount = 2;
  expected.Byte(1358, 2);
  record.SectionCount = 13;
  expected.Byte(1359, 13);
  record.ForwardCount = 100;
  expected.Byte(1360, 100);
  // Names and addresses share a stride of 26, so a hundred names run from 1361 up to the addresses
  // at 3961, and the last name starts at 3935.
  record.ForwardName[0] = "First Node";
  expected.String(1361, "First Node");
  record.ForwardName[99] = "Last Node";
  expected.String(1361 + 26 * 99, "Last Node");
  record.ForwardAddress[0] = "2:280/1";
  expected.String(3961, "2:280/1");
  record.ForwardAddress[99] = "2:280/100";
  expected.String(3961 + 26 * 99, "2:280/100");
  // From here three arrays of a hundred entries lie one behind the other: two bytes each from
  // 6561, one byte each from 6761, two bytes each from 6861 up to 7061.
  record.ForwardAttribute[0] = 0x0181;
  expected.Word(6561, 0x0181);
  record.ForwardAttribute[99] = 0x0010;
  expected.Word(6561 + 2 * 99, 0x0010);
  record.ForwardSendTemplate[0] = true;
  expected.Byte(6761, 1);
  record.ForwardSendTemplate[99] = true;
  expected.Byte(6761 + 99, 1);
  record.ForwardSections[0] = 0x1FFF;
  expected.Word(6861, 0x1FFF);
  record.ForwardSections[99] = 0x0001;
  expected.Word(6861 + 2 * 99, 0x0001);
  record.SectionNodeList[0] = "NODELIST";
  expected.String(7061, "NODELIST");
  record.SectionNodeList[12] = "RUNET";
  expected.String(7061 + 13 * 12, "RUNET");
  record.SectionNodeDiff[0] = "NODEDIFF";
  expected.String(7230, "NODEDIFF");
  // The thirteenth entry starts at 7386 and takes 13 bytes, which reaches 7399, the record's size.
  record.SectionNodeDiff[12] = "RUDIFF";
  expected.String(7230 + 13 * 12, "RUDIFF");

  // The encoder is compared by offset rather than by array, so a failure names one byte instead of
  // printing thousands.
  EXPECT_EQ(FirstDifference(EncodeRecord(record), expected.bytes), kRecordSize);
  // Decoding starts from the bytes written by hand, not from the encoder's output, so an error
  // that both directions share still shows.
  EXPECT_EQ(DecodeRecord(expected.bytes), record);
}

// Writes a distinct marker into every element, encodes, and checks that exactly the reserved
// bytes stay zero and that the record is 7,399 bytes long. The head of the extension block
// (its signature and length byte, 484-488) is written with its fields.
TEST(RecordLayout, FieldsCoverAllButTheReservedBytes) {
  EXPECT_EQ(kRecordSize, 7399u);
  ConfigRecord record;
  // The walk follows the layout table itself: a field missing from the table is not filled, and
  // its bytes then fail below as zero field bytes.
  for (const FieldLayout& field : RecordLayout()) {
    for (std::size_t k = 0; k < field.elements; ++k) {
      // FieldElement answers a variant of pointers into the record, and the visitor picks a marker
      // by the type pointed to.
      std::visit(
          [&](auto* element) {
            using T = std::remove_pointer_t<decltype(element)>;
            // Each marker leaves no zero byte in its field. A string is filled to its capacity, so
            // its length byte and all characters count (81 and 81 times 'x' for SysopName), and
            // the last branch sets both bytes of a 16-bit value, which reads as -1 where it is
            // signed.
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
  // Four single bytes and the 285 bytes from 496 to 780 are reserved, 289 in all. A field added to
  // the extension block has to move the start of that range and the length byte expected below.
  std::set<std::size_t> reserved = {0, 1, 479, 481};
  for (std::size_t at = 496; at <= 780; ++at) {
    reserved.insert(at);
  }
  // The head has no entry of its own in the loop above, so its values are checked here and the
  // loop below steps over it.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 484, bytes.begin() + 489),
            (std::vector<std::uint8_t>{'D', 'V', 'X', 'B', 7}));
  for (std::size_t at = 0; at < kRecordSize; ++at) {
    if (at >= 484 && at <= 488) {
      continue;
    }
    // Checks both directions: a field that strays into a reserved byte makes it non-zero, and a
    // gap between fields leaves a zero where a marker is due.
    if (reserved.count(at) != 0) {
      EXPECT_EQ(bytes[at], 0) << "reserved byte " << at;
    } else {
      EXPECT_NE(bytes[at], 0) << "field byte " << at;
    }
  }
}

// Sets a few fields in an otherwise default record and looks at short slices. The slices mostly
// reach past the field, so they also show that its neighbours stay zero.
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

  // Copies `size` bytes from offset `at`; the callers keep at + size within the record, since
  // nothing here checks it.
  auto slice = [&](std::size_t at, std::size_t size) {
    return std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + size);
  };
  EXPECT_EQ(slice(2, 4), (std::vector<std::uint8_t>{2, 'A', 'b', 0}));
  EXPECT_EQ(slice(187, 7), (std::vector<std::uint8_t>{5, 'C', ':', '\\', 'N', 'L', 0}));
  // Covers LogEnabled, CheckCrc and the reserved byte 479: only the middle one is set.
  EXPECT_EQ(slice(477, 3), (std::vector<std::uint8_t>{0, 1, 0}));
  // Covers the entries 0 to 2 of ArchiverOffset. Entry 1 lies at 1254 + 2 * 1 = 1256 and holds -2
  // as 0xFE 0xFF.
  EXPECT_EQ(slice(1254, 6), (std::vector<std::uint8_t>{0, 0, 0xFE, 0xFF, 0, 0}));
  // A signature is stored as the text of its digits, four characters for "504B", and not as the
  // two bytes they spell.
  EXPECT_EQ(slice(1100, 6), (std::vector<std::uint8_t>{4, '5', '0', '4', 'B', 0}));
  EXPECT_EQ(slice(1358, 3), (std::vector<std::uint8_t>{0, 13, 0}));
  // Entry 100 of ForwardAttribute lies at 6561 + 2 * 99, the last two bytes before
  // ForwardSendTemplate.
  EXPECT_EQ(slice(6759, 3), (std::vector<std::uint8_t>{0x81, 0x01, 1}));
  // Element 2 lies at 6861 + 2 * 2 = 6865, with the low byte of 0x1234 first.
  EXPECT_EQ(slice(6865, 2), (std::vector<std::uint8_t>{0x34, 0x12}));
  // Entry 13 of SectionNodeDiff lies at 7230 + 13 * 12 and ends the record.
  EXPECT_EQ(slice(7386, 13),
            (std::vector<std::uint8_t>{8, 'N', 'O', 'D', 'E', 'D', 'I', 'F', 'F', 0, 0, 0, 0}));
}

TEST(RecordLayout, DecodesLittleEndianAndAnyNonZeroBoolean) {
  RecordBytes bytes{};
  // The encoder writes 1 for true, but the decoder has to take any other non-zero byte as true as
  // well.
  bytes[474] = 0x7F;  // DeleteNodeList
  bytes[483] = 0x01;  // UseBusyFlag
  // Entry 11 has index 10 and lies at 1254 + 2 * 10. The bytes 0x00 0x80 make 0x8000, which is
  // negative only if the value is read as signed.
  bytes[1254 + 20] = 0x00;
  bytes[1254 + 21] = 0x80;  // ArchiverOffset entry 11: -32768
  // The same kind of test for an unsigned field: 0xFFFF must stay 65535 and not turn into -1.
  bytes[6861] = 0xFF;
  bytes[6862] = 0xFF;  // ForwardSections entry 1
  bytes[1360] = 100;   // ForwardCount
  ConfigRecord record = DecodeRecord(bytes);
  EXPECT_TRUE(record.DeleteNodeList);
  // Byte 475, right behind the one set to 0x7F, is still zero, so the flags are seen to be read
  // one byte each.
  EXPECT_FALSE(record.DeleteNodeDiff);
  EXPECT_TRUE(record.UseBusyFlag);
  EXPECT_EQ(record.ArchiverOffset[10], -32768);
  EXPECT_EQ(record.ForwardSections[0], 0xFFFF);
  EXPECT_EQ(record.ForwardCount, 100);
}

// Other editors leave 484-780 undefined: only behind the signature are the extension fields
// read, and only as far as the length byte reaches. A record that sets none of them is written
// without the block.
TEST(RecordLayout, ExtensionFieldsOnlyBehindTheSignatureAndWithinTheLength) {
  const struct {
    const char* what;
    // A std::string, because the row with length byte 0 holds a NUL: built with an explicit size
    // of 5 it keeps that byte, where a plain C string would end before it.
    std::string head;   // bytes 484-488
    // Fills more than the length claims, so a field read beyond its length would show up as set.
    // With 0x01 a boolean reads true and a 16-bit value reads 0x0101.
    std::uint8_t fill;  // bytes 489-780
    bool pairByHeader;
    bool importFullLists;
    std::uint16_t staleAfterDays;
    // This and the next member have defaults, so the rows in which neither is read can leave them
    // out.
    std::uint16_t freezeWaitSeconds = 0;
    bool logChanges = false;
  } cases[] = {
      {"an undefined range", "\xFF\xFF\xFF\xFF\xFF", 0xFF, false, false, 0},
      {"text left by another editor", "DVXA\x07", 0x01, false, false, 0},
      {"the signature in another case", "dvxb\x07", 0x01, false, false, 0},
      {"the signature, no fields", std::string("DVXB\0", 5), 0x01, false, false, 0},
      {"the signature, the first field", "DVXB\x01", 0x01, true, false, 0},
      {"the signature, the two fields of before", "DVXB\x02", 0x01, true, true, 0},
      {"the signature, half of StaleAfterDays", "DVXB\x03", 0x01, true, true, 0},
      {"the signature, the three fields of before", "DVXB\x04", 0x01, true, true, 0x0101},
      {"the signature, half of FreezeWaitSeconds", "DVXB\x05", 0x01, true, true, 0x0101},
      {"the signature, the four fields of before", "DVXB\x06", 0x01, true, true, 0x0101, 0x0101},
      {"the signature, all five fields", "DVXB\x07", 0x01, true, true, 0x0101, 0x0101, true},
      {"the signature, fields a later version added", "DVXB\xFF", 0x01, true, true, 0x0101, 0x0101,
       true},
      {"the signature, all fields off", "DVXB\x07", 0x00, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBytes bytes{};
    std::copy(c.head.begin(), c.head.end(), bytes.begin() + 484);
    // A field counts only when its last byte lies within the length. Length 3 covers 489 to 491,
    // which is just the low byte of StaleAfterDays (491 and 492), so that field stays 0; length 4
    // brings it in.
    std::fill(bytes.begin() + 489, bytes.begin() + 781, c.fill);
    ConfigRecord expected;
    expected.PairByHeader = c.pairByHeader;
    expected.ImportFullLists = c.importFullLists;
    expected.StaleAfterDays = c.staleAfterDays;
    expected.FreezeWaitSeconds = c.freezeWaitSeconds;
    expected.LogChanges = c.logChanges;
    // The bytes outside the block are zero and decode to a default record, so comparing whole
    // records also shows that the block touches no other field.
    EXPECT_EQ(DecodeRecord(bytes), expected);
  }
  const RecordBytes classic = EncodeRecord(ConfigRecord{});
  EXPECT_TRUE(std::all_of(classic.begin() + 484, classic.begin() + 781,
                          [](std::uint8_t byte) { return byte == 0; }));
  ConfigRecord second;
  // One field is enough to have the block written, and then in full: the length is 7 and the unset
  // PairByHeader before it is written as 0.
  second.ImportFullLists = true;
  const RecordBytes secondBytes = EncodeRecord(second);
  EXPECT_EQ(std::vector<std::uint8_t>(secondBytes.begin() + 484, secondBytes.begin() + 496),
            (std::vector<std::uint8_t>{'D', 'V', 'X', 'B', 7, 0, 1, 0, 0, 0, 0, 0}));
  // A TOML default alone brings the block in, so a built record keeps it.
  ConfigRecord stale;
  stale.StaleAfterDays = 14;
  const RecordBytes staleBytes = EncodeRecord(stale);
  EXPECT_EQ(std::vector<std::uint8_t>(staleBytes.begin() + 484, staleBytes.begin() + 496),
            (std::vector<std::uint8_t>{'D', 'V', 'X', 'B', 7, 0, 0, 14, 0, 0, 0, 0}));
  ConfigRecord wait;
  // 600 is 0x0258, so 0x58 lies at 493 and 0x02 at 494.
  wait.FreezeWaitSeconds = 600;
  const RecordBytes waitBytes = EncodeRecord(wait);
  EXPECT_EQ(std::vector<std::uint8_t>(waitBytes.begin() + 484, waitBytes.begin() + 496),
            (std::vector<std::uint8_t>{'D', 'V', 'X', 'B', 7, 0, 0, 0, 0, 0x58, 0x02, 0}));
  ConfigRecord changes;
  // The last of the five fields, at 495. The slice is one byte longer than the others to show that
  // 496, behind the block, stays zero.
  changes.LogChanges = true;
  const RecordBytes changesBytes = EncodeRecord(changes);
  EXPECT_EQ(std::vector<std::uint8_t>(changesBytes.begin() + 484, changesBytes.begin() + 497),
            (std::vector<std::uint8_t>{'D', 'V', 'X', 'B', 7, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST(RecordLayout, LengthByteAboveCapacityIsClamped) {
  RecordBytes bytes{};
  // The field holds 40 characters, 188 to 227. Without the clamp the text would run on through
  // NodeDiffPath and the fields after it.
  bytes[187] = 200;  // NodeListPath claims 200 characters
  for (std::size_t at = 188; at < 228; ++at) {
    bytes[at] = 'a';
  }
  // The next field begins right where the clamped one ends and must still be read from its own
  // length byte.
  bytes[228] = 3;  // NodeDiffPath "XYZ"
  bytes[229] = 'X';
  bytes[230] = 'Y';
  bytes[231] = 'Z';
  // The same clamp inside an array: 12 characters are taken, 7062 to 7073, and entry 2 starts at
  // 7074 with a zero length, hence the empty string expected below.
  bytes[7061] = 0xFF;  // SectionNodeList entry 1 claims 255 characters
  for (std::size_t at = 7062; at < 7074; ++at) {
    bytes[at] = 'N';
  }
  // Characters after the length are ignored.
  bytes[84] = 1;
  // The length is 1, so only the '2' belongs to OwnerAddress and the ':' behind it is dropped.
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
  // Nine characters more than the field holds; the encoder keeps the first 81 and does not fail.
  record.SysopName = std::string(90, 'S');
  // Holds a byte above 0x7F, which must pass through both directions unchanged.
  record.ForwardName[4] = "Point \x81ser";
  record.ArchiverOffset[3] = 32767;
  record.MailerCount = 255;
  ConfigRecord back = DecodeRecord(EncodeRecord(record));
  EXPECT_EQ(back.SysopName, std::string(81, 'S'));
  EXPECT_EQ(back.NodeDiffPath, "");
  // Brings the original down to what the record can hold, so that the comparison of the two whole
  // records covers the remaining fields without tripping over the cut.
  record.SysopName.resize(81);
  EXPECT_EQ(back, record);
}

}  // namespace
}  // namespace config
