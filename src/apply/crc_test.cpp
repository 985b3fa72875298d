// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/crc.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace apply {

// Test names and failure messages show a method by its name.
void PrintTo(CrcMethod method, std::ostream* out) {
  *out << CrcMethodName(method);
}

namespace {

// The CRC from its definition, by long division: the remainder of c·x^(8n) + M(x)·x^16 by
// P = x^16 + x^12 + x^5 + 1, where M(x) has the first byte's top bit as its highest term.
// Written apart from both methods of the code, as the independent source of check values.
std::uint16_t PolynomialCrc(std::uint16_t start, std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::vector<bool> a(8 * n + 16);  // a[i]: the coefficient of x^i
  for (std::size_t i = 0; i < n; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      a[8 * (n - 1 - i) + 16 + bit] = (static_cast<unsigned char>(bytes[i]) >> bit) & 1;
    }
  }
  for (int bit = 0; bit < 16; ++bit) {
    a[8 * n + bit] = a[8 * n + bit] != (((start >> bit) & 1) != 0);
  }
  constexpr std::uint32_t kP = 0x11021;
  for (std::size_t i = a.size(); i-- > 16;) {
    if (!a[i]) {
      continue;
    }
    for (int bit = 0; bit <= 16; ++bit) {
      if ((kP >> bit) & 1) {
        a[i - 16 + bit] = !a[i - 16 + bit];
      }
    }
  }
  std::uint16_t remainder = 0;
  for (int bit = 0; bit < 16; ++bit) {
    remainder |= static_cast<std::uint16_t>(a[bit] << bit);
  }
  return remainder;
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

TEST(Crc, ReferencesGiveThePublishedCheckValue) {
  // CRC-16/XMODEM of "123456789" is 0x31C3; "A" alone gives 0x58E5.
  EXPECT_EQ(PolynomialCrc(0, "123456789"), 0x31C3);
  EXPECT_EQ(PolynomialCrc(0, "A"), 0x58E5);
  EXPECT_EQ(CrcAddBytesBitwise(0, "123456789"), 0x31C3);
  const std::string bytes = RandomBytes(300, 1);
  for (std::uint16_t start : {0, 0x1D0F, 0xFFFF}) {
    EXPECT_EQ(CrcAddBytesBitwise(start, bytes), PolynomialCrc(start, bytes)) << start;
  }
}

// Every test below runs once with each method forced, and is skipped where the CPU lacks it.
class CrcMethodTest : public testing::TestWithParam<CrcMethod> {
 protected:
  void SetUp() override {
    if (!CrcMethodAvailable(GetParam())) {
      EXPECT_FALSE(ForceCrcMethod(GetParam()));
      EXPECT_EQ(CurrentCrcMethod(), before_);
      GTEST_SKIP() << "this CPU has no " << CrcMethodName(GetParam()) << " method";
    }
    ASSERT_TRUE(ForceCrcMethod(GetParam()));
    ASSERT_EQ(CurrentCrcMethod(), GetParam());
  }
  void TearDown() override { ForceCrcMethod(before_); }

 private:
  CrcMethod before_ = CurrentCrcMethod();
};

TEST_P(CrcMethodTest, MatchesThePolynomialAcrossEveryStageOfTheMethod) {
  // Lengths at and around the block sizes of the carry-less forms (16, 128, 256 bytes) and
  // the span sizes where one method hands over to the next, with data whose top bits are all set as
  // well as random data.
  const std::size_t lengths[] = {0,   1,   2,   15,  16,  17,  63,  64,   65,   127,  128,
                                 129, 255, 256, 257, 511, 512, 513, 1023, 1024, 4099, 70000};
  for (const std::size_t length : lengths) {
    for (const std::string& bytes : {RandomBytes(length, 2), std::string(length, '\xFF')}) {
      for (std::uint16_t start : {0, 0x1D0F, 0xFFFF}) {
        EXPECT_EQ(CrcAddBytes(start, bytes), PolynomialCrc(start, bytes))
            << "length " << length << " start " << start << " byte " << int(bytes[0] & 0xFF);
      }
    }
  }
  EXPECT_EQ(CrcAddBytes(0, "123456789"), 0x31C3);
}

TEST_P(CrcMethodTest, MatchesTheBitwiseReferenceAtEveryLengthAndAlignment) {
  // At each start offset the expected CRCs of all lengths come from one pass of the bitwise
  // reference, one byte at a time; the register starts from a different value at each offset.
  constexpr std::size_t kMaxLength = 1100;
  constexpr std::size_t kOffsets = 64;
  const std::string data = RandomBytes(kMaxLength + kOffsets, 3);
  std::mt19937 random(4);
  for (std::size_t offset = 0; offset < kOffsets; ++offset) {
    const auto start = static_cast<std::uint16_t>(random());
    std::uint16_t expected = start;
    for (std::size_t length = 0; length <= kMaxLength; ++length) {
      ASSERT_EQ(CrcAddBytes(start, std::string_view(data).substr(offset, length)), expected)
          << "offset " << offset << " length " << length;
      expected = CrcAddBytesBitwise(expected, std::string_view(data).substr(offset + length, 1));
    }
  }
}

TEST_P(CrcMethodTest, LargeSpansMatchTheBitwiseReference) {
  const std::string data = RandomBytes(3'000'000 + 64, 5);
  for (const auto& [offset, length] : {std::pair<std::size_t, std::size_t>{0, 1 << 20},
                                       {1, (1 << 20) + 255},
                                       {13, 3'000'000 + 17}}) {
    const std::string_view span = std::string_view(data).substr(offset, length);
    EXPECT_EQ(CrcAddBytes(0x4B1D, span), CrcAddBytesBitwise(0x4B1D, span)) << length;
  }
}

TEST_P(CrcMethodTest, FoldingSpanBySpanEqualsTheWholeText) {
  // The engine folds the output buffer span by span: pieces of random sizes, each starting from
  // the CRC of those before, give the CRC of the whole.
  const std::string data = RandomBytes(200'000, 6);
  std::mt19937 random(7);
  std::uint16_t crc = 0;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t piece = std::min<std::size_t>(random() % 3000, data.size() - at);
    crc = CrcAddBytes(crc, std::string_view(data).substr(at, piece));
    at += piece;
  }
  EXPECT_EQ(crc, CrcAddBytesBitwise(0, data));
}

TEST_P(CrcMethodTest, FoldsLineByLineLikeTheWholeText) {
  // The NodeList CRC: the lines after the header, each with CR LF, as one byte stream.
  const std::string lines[] = {"Zone,1,Test_Zone,Somewhere,Sysop,-Unpublished-,300", "",
                               ";A comment line with more than eight bytes", std::string(255, 'N'),
                               std::string(64, ',')};
  std::uint16_t crc = 0;
  std::string whole;
  for (const auto& line : lines) {
    crc = CrcAddLine(crc, line);
    whole += line + "\r\n";
  }
  EXPECT_EQ(crc, PolynomialCrc(0, whole));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, CrcMethodTest,
                         testing::Values(CrcMethod::kTable, CrcMethod::kPclmul,
                                         CrcMethod::kVpclmul256, CrcMethod::kVpclmul512),
                         [](const testing::TestParamInfo<CrcMethod>& param) {
                           return std::string(CrcMethodName(param.param));
                         });

TEST(Crc, UsesTheFastestMethodTheCpuHas) {
  // Each method's CPU has the slower ones too, and the fastest is the default.
  const CrcMethod slowestFirst[] = {CrcMethod::kTable, CrcMethod::kPclmul, CrcMethod::kVpclmul256,
                                    CrcMethod::kVpclmul512};
  CrcMethod fastest = CrcMethod::kTable;
  for (const CrcMethod method : slowestFirst) {
    if (!CrcMethodAvailable(method)) {
      break;
    }
    fastest = method;
  }
  for (const CrcMethod method : slowestFirst) {
    EXPECT_EQ(CrcMethodAvailable(method), method <= fastest) << CrcMethodName(method);
  }
  EXPECT_EQ(CurrentCrcMethod(), fastest);
}

}  // namespace
}  // namespace apply
