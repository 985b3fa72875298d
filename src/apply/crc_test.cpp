#include "apply/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace apply {
namespace {

TEST(Crc, KnownValues) {
  // CRC-16/XMODEM check value.
  EXPECT_EQ(CrcAddBytes(0, "123456789"), 0x31C3);
  EXPECT_EQ(CrcAddBytesBitwise(0, "123456789"), 0x31C3);
  EXPECT_EQ(CrcAddBytes(0, ""), 0);
  EXPECT_EQ(CrcAddBytes(0, "A"), 0x58E5);
  // A line is folded with its CR LF.
  EXPECT_EQ(CrcAddLine(0, "123456789"), CrcAddBytesBitwise(0, "123456789\r\n"));
}

TEST(Crc, TablesMatchBitwiseForEveryLengthAndStart) {
  std::mt19937 random(7);
  std::string data(600, '\0');
  for (char& c : data)
    c = static_cast<char>(random() & 0xFF);
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{0x1234}, std::uint16_t{0xFFFF}}) {
      const std::string_view part(data.data() + length, length);
      EXPECT_EQ(CrcAddBytes(start, part), CrcAddBytesBitwise(start, part)) << length;
    }
  }
  EXPECT_EQ(CrcAddBytes(0, data), CrcAddBytesBitwise(0, data));
}

TEST(Crc, FoldsLineByLineLikeTheWholeText) {
  // The NodeList CRC: the lines after the header, each with CR LF, as one byte stream.
  const std::string lines[] = {"Zone,1,Test_Zone,Somewhere,Sysop,-Unpublished-,300", "",
                               ";A comment line with more than eight bytes"};
  std::uint16_t crc = 0;
  std::string whole;
  for (const auto& line : lines) {
    crc = CrcAddLine(crc, line);
    whole += line + "\r\n";
  }
  EXPECT_EQ(crc, CrcAddBytesBitwise(0, whole));
}

}  // namespace
}  // namespace apply
