// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The NodeList CRC by carry-less multiplication (x86-64 with PCLMULQDQ; VPCLMULQDQ on 256-bit
// or 512-bit registers where present) and the constants it is built on. crc.cpp chooses between
// these and the table method; nothing else calls them.
//
// The arithmetic, in polynomials over GF(2) with bit i of a mask the coefficient of x^i:
// - P(x) = x^16 + x^12 + x^5 + 1 (0x11021). A span of n bytes is M(x) with the top bit of its
//   first byte the coefficient of x^(8n-1) (most significant bit first, no reflection). From a
//   register c the CRC after the span is (c·x^(8n) + M(x)·x^16) mod P; for n >= 2 that is
//   ((c·x^(8n-16) + M(x))·x^16) mod P, so c is added into the span's first two bytes.
// - A 16-byte block loaded with its bytes reversed is its own 128-bit polynomial (the first
//   byte's top bit in bit 127), so PCLMULQDQ multiplies the polynomials as they stand.
// - Folding. Only the value mod P matters. An accumulator A = H·x^64 + L that stands D bits
//   before the block B it meets is replaced by H·(x^(D+64) mod P) + L·(x^D mod P) + B, which is
//   congruent to A·x^D + B. The constants have degree below 16, so each product of a 64-bit half
//   has at most 79 bits and the sum stays within 128.
// - Reduction. A 128-bit R = H·x^64 + L is congruent to H·(x^64 mod P) + L (79 bits), and folded
//   the same way once more to a 64-bit V. The CRC is V·x^16 mod P, a polynomial of degree below
//   80. Barrett: with mu = floor(x^80 / P) = x^64 + mu', the quotient is
//   q = floor(V·mu / x^64) = V + floor(V·mu' / x^64), exact for every dividend of degree below
//   16 + 64; the remainder V·x^16 + q·P has degree below 16, and as V·x^16 has no bits there, it
//   is the low 16 bits of q·(P - x^16) = q·0x1021.
#include <cstddef>
#include <cstdint>

namespace apply::crcfold {

inline constexpr std::uint32_t kPolynomial = 0x11021;  // P, with its x^16 term

// x^k mod P: x multiplied in k times, reduced whenever the x^16 term appears.
constexpr std::uint64_t XPowModP(unsigned k) {
  std::uint32_t remainder = 1;
  for (unsigned i = 0; i < k; ++i) {
    remainder <<= 1;
    if (remainder & 0x10000) {
      remainder ^= kPolynomial;
    }
  }
  return remainder;
}

// mu' = floor(x^80 / P) - x^64, by long division: the window holds the coefficients of
// x^i .. x^(i-16) of what is left of the dividend; each x^i still set takes x^(i-16)·P off and
// puts x^(i-16) into the quotient.
constexpr std::uint64_t BarrettQuotientLow() {
  std::uint64_t quotient = 0;
  std::uint32_t window = 0x10000;  // x^80 at i = 80
  for (int i = 80; i >= 16; --i) {
    if (window & 0x10000) {
      window ^= kPolynomial;
      if (i - 16 < 64) {
        quotient |= std::uint64_t{1} << (i - 16);
      }
    }
    window <<= 1;
  }
  return quotient;
}

// Whether this build has the functions below: only an x86-64 one does.
#if defined(__x86_64__)
inline constexpr bool kCarrylessBuilt = true;
#else
inline constexpr bool kCarrylessBuilt = false;
#endif

// Whether this CPU can run the functions below (false where they are not built): PCLMULQDQ with
// SSSE3; that and VPCLMULQDQ with AVX2; that and AVX-512 (F and BW).
bool CpuHasPclmul();
bool CpuHasVpclmul256();
bool CpuHasVpclmul512();

inline constexpr std::size_t kPclmulBlock = 16;  // one 128-bit register
// One round of the wide loops: eight 256-bit or four 512-bit registers.
inline constexpr std::size_t kVpclmulBlock = 256;

// The CRC after `blocks` (at least 1) blocks of kPclmulBlock bytes at `data`, from `crc`.
std::uint16_t PclmulAddBlocks(std::uint16_t crc, const unsigned char* data, std::size_t blocks);
// The same over blocks of kVpclmulBlock bytes, in 256-bit and 512-bit registers.
std::uint16_t Vpclmul256AddBlocks(std::uint16_t crc, const unsigned char* data, std::size_t blocks);
std::uint16_t Vpclmul512AddBlocks(std::uint16_t crc, const unsigned char* data, std::size_t blocks);

}  // namespace apply::crcfold
