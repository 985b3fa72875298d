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
constexpr int kLanes = 8;  // accumulators in flight, enough to cover the multiplier's latency

// Eight 128-bit accumulators step over 8 blocks at a time; at the end accumulator i still stands
// 7 - i blocks before the last.
constexpr FoldConstants kFoldRound = FoldBy(kLanes * kBlockBits);
constexpr std::array<FoldConstants, kLanes - 1> kFoldLanes = {
    FoldBy(7 * kBlockBits), FoldBy(6 * kBlockBits), FoldBy(5 * kBlockBits), FoldBy(4 * kBlockBits),
    FoldBy(3 * kBlockBits), FoldBy(2 * kBlockBits), FoldBy(1 * kBlockBits)};
constexpr FoldConstants kFoldBlock = FoldBy(kBlockBits);
// Eight 256-bit accumulators of two blocks each step over 16 blocks; accumulator i stands
// 2·(7 - i) blocks before the last, and within the last the low lane one block before the high.
constexpr unsigned kWideBits = 2 * kBlockBits;
constexpr FoldConstants kWideFoldRound = FoldBy(kLanes * kWideBits);
constexpr std::array<FoldConstants, kLanes - 1> kWideFoldLanes = {
    FoldBy(7 * kWideBits), FoldBy(6 * kWideBits), FoldBy(5 * kWideBits), FoldBy(4 * kWideBits),
    FoldBy(3 * kWideBits), FoldBy(2 * kWideBits), FoldBy(1 * kWideBits)};

constexpr long long kX64ModP = static_cast<long long>(XPowModP(64));
constexpr long long kBarrett = static_cast<long long>(BarrettQuotientLow());
constexpr long long kPolynomialLow = kPolynomial & 0xFFFF;

#define DORVANE_PCLMUL [[gnu::target("pclmul,ssse3")]]
#define DORVANE_VPCLMUL [[gnu::target("avx2,vpclmulqdq,pclmul")]]

DORVANE_PCLMUL inline __m128i Constants(const FoldConstants& k) {
  return _mm_set_epi64x(k.high, k.low);
}

// A block as its polynomial: the first byte in the top byte of the register.
DORVANE_PCLMUL inline __m128i LoadBlock(const unsigned char* data) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), reverse);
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

DORVANE_VPCLMUL inline __m256i Constants256(const FoldConstants& k) {
  return _mm256_set_epi64x(k.high, k.low, k.high, k.low);
}

DORVANE_VPCLMUL inline __m256i LoadPair(const unsigned char* data) {
  const __m256i reverse = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  //
                                          0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data)), reverse);
}

DORVANE_VPCLMUL inline __m256i Move256(__m256i acc, __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(acc, k, 0x11),
                          _mm256_clmulepi64_epi128(acc, k, 0x00));
}

}  // namespace

bool CpuHasPclmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

bool CpuHasVpclmul() {
  return CpuHasPclmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

DORVANE_PCLMUL std::uint16_t PclmulAddBlocks(std::uint16_t crc, const unsigned char* data,
                                             std::size_t blocks) {
  __m128i acc;
  if (blocks >= kLanes) {
    __m128i lanes[kLanes];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; ++i)
      lanes[i] = LoadBlock(data + i * kPclmulBlock);
    lanes[0] = _mm_xor_si128(lanes[0], Start(crc));
    data += kLanes * kPclmulBlock;
    blocks -= kLanes;
    const __m128i round = Constants(kFoldRound);
    while (blocks >= kLanes) {
#pragma GCC unroll 8
      for (int i = 0; i < kLanes; ++i)
        lanes[i] = _mm_xor_si128(Move(lanes[i], round), LoadBlock(data + i * kPclmulBlock));
      data += kLanes * kPclmulBlock;
      blocks -= kLanes;
    }
    acc = lanes[kLanes - 1];
#pragma GCC unroll 8
    for (int i = 0; i < kLanes - 1; ++i)
      acc = _mm_xor_si128(acc, Move(lanes[i], Constants(kFoldLanes[i])));
  } else {
    acc = _mm_xor_si128(LoadBlock(data), Start(crc));
    data += kPclmulBlock;
    --blocks;
  }
  const __m128i step = Constants(kFoldBlock);
  for (; blocks > 0; --blocks, data += kPclmulBlock)
    acc = _mm_xor_si128(Move(acc, step), LoadBlock(data));
  return Reduce(acc);
}

DORVANE_VPCLMUL std::uint16_t VpclmulAddBlocks(std::uint16_t crc, const unsigned char* data,
                                               std::size_t blocks) {
  constexpr std::size_t kPair = 2 * kPclmulBlock;
  __m256i lanes[kLanes];
#pragma GCC unroll 8
  for (int i = 0; i < kLanes; ++i)
    lanes[i] = LoadPair(data + i * kPair);
  lanes[0] = _mm256_xor_si256(lanes[0], _mm256_zextsi128_si256(Start(crc)));
  data += kVpclmulBlock;
  const __m256i round = Constants256(kWideFoldRound);
  for (--blocks; blocks > 0; --blocks, data += kVpclmulBlock) {
#pragma GCC unroll 8
    for (int i = 0; i < kLanes; ++i)
      lanes[i] = _mm256_xor_si256(Move256(lanes[i], round), LoadPair(data + i * kPair));
  }
  __m256i wide = lanes[kLanes - 1];
#pragma GCC unroll 8
  for (int i = 0; i < kLanes - 1; ++i)
    wide = _mm256_xor_si256(wide, Move256(lanes[i], Constants256(kWideFoldLanes[i])));
  const __m128i first = _mm256_castsi256_si128(wide);
  const __m128i second = _mm256_extracti128_si256(wide, 1);
  return Reduce(_mm_xor_si128(Move(first, Constants(kFoldBlock)), second));
}

}  // namespace apply::crcfold

#else  // not x86-64: only the table method exists

namespace apply::crcfold {

bool CpuHasPclmul() {
  return false;
}
bool CpuHasVpclmul() {
  return false;
}

}  // namespace apply::crcfold

#endif
