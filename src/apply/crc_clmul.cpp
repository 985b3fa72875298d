// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/crc_clmul.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>

namespace apply::crcfold {
namespace {

// The two constants that move an accumulator `bits` further on: x^(bits+64) mod P for its high
// half, x^bits mod P for its low half.
struct FoldConstants {
  long long high;
  long long low;
};

constexpr FoldConstants FoldBy(unsigned bits) {
  return {static_cast<long long>(XPowModP(bits + 64)), static_cast<long long>(XPowModP(bits))};
}

constexpr unsigned kBlockBits = 128;

// For `count` accumulators each `stride` bits after the one before, the constants that move
// accumulator i onto the last: by stride·(count - 1 - i) bits.
template <std::size_t count>
constexpr std::array<FoldConstants, count - 1> FoldsOntoLast(unsigned stride) {
  std::array<FoldConstants, count - 1> folds{};
  for (std::size_t i = 0; i + 1 < count; ++i) {
    folds[i] = FoldBy(stride * static_cast<unsigned>(count - 1 - i));
  }
  return folds;
}

// 128-bit registers: eight accumulators in flight (enough to cover the multiplier's latency)
// step over eight blocks at a time.
constexpr std::size_t kNarrowLanes = 8;
constexpr FoldConstants kNarrowRound = FoldBy(kNarrowLanes * kBlockBits);
constexpr auto kNarrowOntoLast = FoldsOntoLast<kNarrowLanes>(kBlockBits);
constexpr FoldConstants kFoldBlock = FoldBy(kBlockBits);
// 256-bit registers of two blocks: eight of them step over sixteen blocks (kVpclmulBlock bytes).
constexpr std::size_t kWideLanes = 8;
constexpr FoldConstants kWideRound = FoldBy(kWideLanes * 2 * kBlockBits);
constexpr auto kWideOntoLast = FoldsOntoLast<kWideLanes>(2 * kBlockBits);
// 512-bit registers of four blocks: four of them step over the same sixteen blocks.
constexpr std::size_t kWidestLanes = 4;
constexpr FoldConstants kWidestRound = FoldBy(kWidestLanes * 4 * kBlockBits);
constexpr auto kWidestOntoLast = FoldsOntoLast<kWidestLanes>(4 * kBlockBits);
// Within a 512-bit register, block j stands 3 - j blocks before the last.
constexpr auto kBlocksOntoLast = FoldsOntoLast<4>(kBlockBits);

static_assert(kWideLanes * 2 * kBlockBits / 8 == kVpclmulBlock);
static_assert(kWidestLanes * 4 * kBlockBits / 8 == kVpclmulBlock);

constexpr long long kX64ModP = static_cast<long long>(XPowModP(64));
constexpr long long kBarrett = static_cast<long long>(BarrettQuotientLow());
constexpr long long kPolynomialLow = kPolynomial & 0xFFFF;

#define DORVANE_PCLMUL [[gnu::target("pclmul,ssse3")]]
#define DORVANE_VPCLMUL256 [[gnu::target("avx2,vpclmulqdq,pclmul")]]
#define DORVANE_VPCLMUL512 [[gnu::target("avx512f,avx512bw,vpclmulqdq,pclmul")]]

// The bytes of each 128-bit lane reversed, for loading a block as its polynomial: the first
// byte in the top byte of the lane. Four lanes, for registers of every width.
alignas(64) constexpr char kReverse[64] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

DORVANE_PCLMUL inline __m128i Constants(const FoldConstants& k) {
  return _mm_set_epi64x(k.high, k.low);
}

DORVANE_PCLMUL inline __m128i LoadBlock(const unsigned char* data) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kReverse)));
}

// The accumulator moved on by the distance of `k`, without the block it meets there.
DORVANE_PCLMUL inline __m128i Move(__m128i acc, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x11), _mm_clmulepi64_si128(acc, k, 0x00));
}

// The register c added into the top 16 bits of the first block.
DORVANE_PCLMUL inline __m128i Start(std::uint16_t crc) {
  return _mm_set_epi64x(static_cast<long long>(std::uint64_t{crc} << 48), 0);
}

// R·x^16 mod P for the 128-bit remainder R of the span so far.
DORVANE_PCLMUL inline std::uint16_t Reduce(__m128i r) {
  const __m128i x64 = _mm_set_epi64x(0, kX64ModP);
  __m128i v = _mm_xor_si128(_mm_clmulepi64_si128(r, x64, 0x01), _mm_move_epi64(r));
  v = _mm_xor_si128(_mm_clmulepi64_si128(v, x64, 0x01), _mm_move_epi64(v));
  const __m128i q = _mm_xor_si128(
      v, _mm_srli_si128(_mm_clmulepi64_si128(v, _mm_set_epi64x(0, kBarrett), 0x00), 8));
  const __m128i remainder = _mm_clmulepi64_si128(q, _mm_set_epi64x(0, kPolynomialLow), 0x00);
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(remainder));
}

DORVANE_VPCLMUL256 inline __m256i Constants256(const FoldConstants& k) {
  return _mm256_set_epi64x(k.high, k.low, k.high, k.low);
}

DORVANE_VPCLMUL256 inline __m256i Load256(const unsigned char* data) {
  return _mm256_shuffle_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data)),
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kReverse))));
}

DORVANE_VPCLMUL256 inline __m256i Move256(__m256i acc, __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(acc, k, 0x11),
                          _mm256_clmulepi64_epi128(acc, k, 0x00));
}

DORVANE_VPCLMUL512 inline __m512i Constants512(const FoldConstants& k) {
  return _mm512_set_epi64(k.high, k.low, k.high, k.low, k.high, k.low, k.high, k.low);
}

DORVANE_VPCLMUL512 inline __m512i Load512(const unsigned char* data) {
  return _mm512_shuffle_epi8(_mm512_loadu_si512(data), _mm512_load_si512(kReverse));
}

DORVANE_VPCLMUL512 inline __m512i Move512(__m512i acc, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(acc, k, 0x11),
                          _mm512_clmulepi64_epi128(acc, k, 0x00));
}

// The four blocks of a 512-bit register folded onto its last. (Zero-masked extracts, as GCC 12
// warns about the undefined register inside the plain extract and the cast.)
DORVANE_VPCLMUL512 inline __m128i FoldLanes512(__m512i wide) {
  __m128i acc = _mm512_maskz_extracti32x4_epi32(0xF, wide, 3);
  acc = _mm_xor_si128(
      acc, Move(_mm512_maskz_extracti32x4_epi32(0xF, wide, 0), Constants(kBlocksOntoLast[0])));
  acc = _mm_xor_si128(
      acc, Move(_mm512_maskz_extracti32x4_epi32(0xF, wide, 1), Constants(kBlocksOntoLast[1])));
  return _mm_xor_si128(
      acc, Move(_mm512_maskz_extracti32x4_epi32(0xF, wide, 2), Constants(kBlocksOntoLast[2])));
}

// The two blocks of a 256-bit register folded onto its last.
DORVANE_VPCLMUL256 inline __m128i FoldLanes256(__m256i wide) {
  return _mm_xor_si128(_mm256_extracti128_si256(wide, 1),
                       Move(_mm256_castsi256_si128(wide), Constants(kFoldBlock)));
}

}  // namespace

bool CpuHasPclmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

bool CpuHasVpclmul256() {
  return CpuHasPclmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

bool CpuHasVpclmul512() {
  return CpuHasVpclmul256() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw");
}

DORVANE_PCLMUL std::uint16_t PclmulAddBlocks(std::uint16_t crc, const unsigned char* data,
                                             std::size_t blocks) {
  __m128i acc;
  if (blocks >= kNarrowLanes) {
    __m128i lanes[kNarrowLanes];
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kNarrowLanes; ++i) {
      lanes[i] = LoadBlock(data + i * kPclmulBlock);
    }
    lanes[0] = _mm_xor_si128(lanes[0], Start(crc));
    data += kNarrowLanes * kPclmulBlock;
    blocks -= kNarrowLanes;
    const __m128i round = Constants(kNarrowRound);
    for (; blocks >= kNarrowLanes; blocks -= kNarrowLanes, data += kNarrowLanes * kPclmulBlock) {
#pragma GCC unroll 8
      for (std::size_t i = 0; i < kNarrowLanes; ++i) {
        lanes[i] = _mm_xor_si128(Move(lanes[i], round), LoadBlock(data + i * kPclmulBlock));
      }
    }
    acc = lanes[kNarrowLanes - 1];
#pragma GCC unroll 8
    for (std::size_t i = 0; i + 1 < kNarrowLanes; ++i) {
      acc = _mm_xor_si128(acc, Move(lanes[i], Constants(kNarrowOntoLast[i])));
    }
  } else {
    acc = _mm_xor_si128(LoadBlock(data), Start(crc));
    data += kPclmulBlock;
    --blocks;
  }
  const __m128i step = Constants(kFoldBlock);
  for (; blocks > 0; --blocks, data += kPclmulBlock) {
    acc = _mm_xor_si128(Move(acc, step), LoadBlock(data));
  }
  return Reduce(acc);
}

DORVANE_VPCLMUL256 std::uint16_t Vpclmul256AddBlocks(std::uint16_t crc, const unsigned char* data,
                                                     std::size_t blocks) {
  constexpr std::size_t kBytes = 32;
  __m256i lanes[kWideLanes];
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kWideLanes; ++i) {
    lanes[i] = Load256(data + i * kBytes);
  }
  lanes[0] = _mm256_xor_si256(lanes[0], _mm256_zextsi128_si256(Start(crc)));
  data += kVpclmulBlock;
  const __m256i round = Constants256(kWideRound);
  for (--blocks; blocks > 0; --blocks, data += kVpclmulBlock) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kWideLanes; ++i) {
      lanes[i] = _mm256_xor_si256(Move256(lanes[i], round), Load256(data + i * kBytes));
    }
  }
  __m256i wide = lanes[kWideLanes - 1];
#pragma GCC unroll 8
  for (std::size_t i = 0; i + 1 < kWideLanes; ++i) {
    wide = _mm256_xor_si256(wide, Move256(lanes[i], Constants256(kWideOntoLast[i])));
  }
  return Reduce(FoldLanes256(wide));
}

DORVANE_VPCLMUL512 std::uint16_t Vpclmul512AddBlocks(std::uint16_t crc, const unsigned char* data,
                                                     std::size_t blocks) {
  constexpr std::size_t kBytes = 64;
  __m512i lanes[kWidestLanes];
#pragma GCC unroll 4
  for (std::size_t i = 0; i < kWidestLanes; ++i) {
    lanes[i] = Load512(data + i * kBytes);
  }
  lanes[0] = _mm512_xor_si512(lanes[0], _mm512_zextsi128_si512(Start(crc)));
  data += kVpclmulBlock;
  const __m512i round = Constants512(kWidestRound);
  for (--blocks; blocks > 0; --blocks, data += kVpclmulBlock) {
#pragma GCC unroll 4
    for (std::size_t i = 0; i < kWidestLanes; ++i) {
      lanes[i] = _mm512_xor_si512(Move512(lanes[i], round), Load512(data + i * kBytes));
    }
  }
  __m512i wide = lanes[kWidestLanes - 1];
#pragma GCC unroll 4
  for (std::size_t i = 0; i + 1 < kWidestLanes; ++i) {
    wide = _mm512_xor_si512(wide, Move512(lanes[i], Constants512(kWidestOntoLast[i])));
  }
  return Reduce(FoldLanes512(wide));
}

}  // namespace apply::crcfold

#else  // not x86-64: only the table method exists

namespace apply::crcfold {

bool CpuHasPclmul() {
  return false;
}
bool CpuHasVpclmul256() {
  return false;
}
bool CpuHasVpclmul512() {
  return false;
}

}  // namespace apply::crcfold

#endif
