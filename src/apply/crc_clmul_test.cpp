// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/crc_clmul.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>

#include "apply/crc.h"

namespace apply::crcfold {
namespace {

TEST(CrcFoldConstants, PowersOfXAreTheCrcsOfOneBitMessages) {
  // A message of one byte 2^b and then m zero bytes is M(x) = x^(8m+b), and its CRC from a zero
  // register is M(x)·x^16 mod P = x^(8m+b+16) mod P: the shift register of the CRC's definition
  // gives every x^k mod P for k >= 16, independently of the arithmetic that made the constants.
  // The folds use k = 64 and multiples of 64 up to 8·256 + 64 bits.
  for (unsigned k = 0; k < 16; ++k) {
    EXPECT_EQ(XPowModP(k), std::uint64_t{1} << k) << k;
  }
  for (unsigned k = 16; k <= 8 * 256 + 64; ++k) {
    std::string message((k - 16) / 8 + 1, '\0');
    message[0] = static_cast<char>(1u << ((k - 16) % 8));
    EXPECT_EQ(XPowModP(k), CrcAddBytesBitwise(0, message)) << k;
  }
}

TEST(CrcFoldConstants, BarrettQuotientTimesThePolynomialLeavesOnlyALowRemainder) {
  // mu = x^64 + mu' is floor(x^80 / P) exactly when mu·P = x^80 + r with r of degree below 16.
  std::bitset<96> mu(BarrettQuotientLow());
  mu.set(64);
  std::bitset<96> product;
  for (int bit = 0; bit <= 16; ++bit) {
    if ((kPolynomial >> bit) & 1) {
      product ^= mu << bit;
    }
  }
  std::bitset<96> high = product >> 16;
  EXPECT_EQ(high, std::bitset<96>(1) << 64) << product;
}

}  // namespace
}  // namespace apply::crcfold
