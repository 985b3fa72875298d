// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/wholelines.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "text/textfile.h"

namespace text {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';

WholeLines ByLine(const char* start, const char* limit, std::int64_t maxLines);

#if defined(__x86_64__)
constexpr std::ptrdiff_t kBlock = 64;

// One bit per byte of a block of 64 for the CRs and the LFs; `ctrlZ` tells whether any byte of
// it is a Ctrl-Z.
struct BlockMasks {
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
  bool ctrlZ = false;
};

// Sixteen bytes at a time: SSE2, which every x86-64 CPU has.
inline BlockMasks MasksBy16(const char* at) {
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  const __m128i z = _mm_set1_epi8(kCtrlZ);
  BlockMasks masks;
  __m128i anyZ = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    const auto crBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const auto lfBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    masks.crs |= std::uint64_t{crBits} << (16 * i);
    masks.lfs |= std::uint64_t{lfBits} << (16 * i);
    anyZ = _mm_or_si128(anyZ, _mm_cmpeq_epi8(bytes, z));
  }
  masks.ctrlZ = _mm_movemask_epi8(anyZ) != 0;
  return masks;
}

[[gnu::target("avx2")]] inline std::uint64_t BitsOf(__m256i bytes, __m256i of) {
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, of)));
}

// Thirty-two bytes at a time, on a CPU with AVX2.
[[gnu::target("avx2")]] inline BlockMasks MasksBy32(const char* at) {
  const __m256i cr = _mm256_set1_epi8(kCarriageReturn);
  const __m256i lf = _mm256_set1_epi8(kLineFeed);
  const __m256i z = _mm256_set1_epi8(kCtrlZ);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
  BlockMasks masks;
  masks.crs = BitsOf(low, cr) | BitsOf(high, cr) << 32;
  masks.lfs = BitsOf(low, lf) | BitsOf(high, lf) << 32;
  masks.ctrlZ = !_mm256_testz_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(low, z), _mm256_cmpeq_epi8(high, z)), _mm256_set1_epi8(-1));
  return masks;
}

// The whole block at once, on a CPU with AVX-512 (BW): each comparison gives its mask.
[[gnu::target("avx512f,avx512bw")]] inline BlockMasks MasksBy64(const char* at) {
  const __m512i bytes = _mm512_loadu_si512(at);
  BlockMasks masks;
  masks.crs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCarriageReturn));
  masks.lfs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLineFeed));
  masks.ctrlZ = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCtrlZ)) != 0;
  return masks;
}

// The bits set in `x`, without the popcnt instruction that not every x86-64 CPU has.
inline std::int64_t CountBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::int64_t>((x * 0x0101010101010101u) >> 56);
}

// A block of 64 bytes is taken when every line that ends in it is right: each CR is followed
// by an LF, no Ctrl-Z stands in it, and the first line that ends in it is not too long (the
// others are shorter than the block). Its lines are then counted at once, without a step per
// line, and where the last line asked for ends in it, the scan ends there. The first block
// that is not right, and the bytes after the last whole block, are left to the line by line
// scan from the start of the line in hand.
template <BlockMasks (*masksOf)(const char*), std::int64_t (*countBits)(std::uint64_t)>
[[gnu::always_inline]] inline WholeLines ScanBlocks(const char* start, const char* limit,
                                                    std::int64_t maxLines) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  const char* lineStart = start;  // the first line not yet taken
  std::int64_t lines = 0;
  std::uint64_t carry = 0;  // the last block ended in a CR: its LF must come first here
  for (const char* at = start; limit - at >= kBlock; at += kBlock) {
    const BlockMasks masks = masksOf(at);
    // The bytes that must be an LF, each the last byte of a line.
    const std::uint64_t lineEnds = (masks.crs << 1) | carry;
    const std::int64_t ended = countBits(lineEnds);
    // The LF of the first line that ends here; with none, the line in hand must still be able
    // to end within 255 characters after this block.
    const bool none = lineEnds == 0;
    const char* firstEnd = at + __builtin_ctzll(lineEnds | kTop) + (none ? 1 : 0);
    if (masks.ctrlZ || (lineEnds & ~masks.lfs) != 0 ||
        firstEnd - lineStart > static_cast<std::ptrdiff_t>(kMaxLineLength) + 1) {
      break;
    }
    if (lines + ended >= maxLines) {
      // The last lines asked for end here: the line end of the last one is the one left
      // lowest once the ends of the others are cleared.
      std::uint64_t ends = lineEnds;
      for (std::int64_t more = maxLines - lines; more > 1; --more) {
        ends &= ends - 1;
      }
      return {at + __builtin_ctzll(ends) + 1, maxLines};
    }
    lines += ended;
    lineStart = none ? lineStart : at + kBlock - __builtin_clzll(lineEnds);
    carry = masks.crs >> 63;
  }
  const WholeLines rest = ByLine(lineStart, limit, maxLines - lines);
  return {rest.end, lines + rest.lines};
}

std::int64_t CountBitsByInstruction(std::uint64_t x) {
  return __builtin_popcountll(x);
}

WholeLines ScanBy16(const char* start, const char* limit, std::int64_t maxLines) {
  return ScanBlocks<MasksBy16, CountBits>(start, limit, maxLines);
}

[[gnu::target("avx2,popcnt"), gnu::flatten]] WholeLines ScanBy32(const char* start,
                                                                 const char* limit,
                                                                 std::int64_t maxLines) {
  return ScanBlocks<MasksBy32, CountBitsByInstruction>(start, limit, maxLines);
}

bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
#endif

[[gnu::target("avx512f,avx512bw,popcnt"), gnu::flatten]] WholeLines ScanBy64(
    const char* start, const char* limit, std::int64_t maxLines) {
  return ScanBlocks<MasksBy64, CountBitsByInstruction>(start, limit, maxLines);
}

bool CpuHasAvx512() {
  return CpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

using Scanner = WholeLines (*)(const char*, const char*, std::int64_t);

Scanner ScannerOf(ScanMethod method) {
#if defined(__x86_64__)
  switch (method) {
    case ScanMethod::kBy64:
      return ScanBy64;
    case ScanMethod::kBy32:
      return ScanBy32;
    case ScanMethod::kBy16:
      return ScanBy16;
    case ScanMethod::kByLine:
      break;
  }
#endif
  (void)method;
  return ByLine;
}

ScanMethod FastestScanMethod() {
  if (ScanMethodAvailable(ScanMethod::kBy64)) {
    return ScanMethod::kBy64;
  }
  if (ScanMethodAvailable(ScanMethod::kBy32)) {
    return ScanMethod::kBy32;
  }
  return ScanMethodAvailable(ScanMethod::kBy16) ? ScanMethod::kBy16 : ScanMethod::kByLine;
}

}  // namespace

bool ScanMethodAvailable(ScanMethod method) {
#if defined(__x86_64__)
  switch (method) {
    case ScanMethod::kBy64:
      return CpuHasAvx512();
    case ScanMethod::kBy32:
      return CpuHasAvx2();
    default:
      return true;
  }
#else
  return method == ScanMethod::kByLine;
#endif
}

WholeLines ScanWholeLinesBy(ScanMethod method, const char* start, const char* limit,
                            std::int64_t maxLines) {
  return ScannerOf(method)(start, limit, maxLines);
}

namespace {

WholeLines ByLine(const char* start, const char* limit, std::int64_t maxLines) {
  WholeLines found{start, 0};
  const char* next = start;
  while (found.lines < maxLines) {
    const auto* cr = static_cast<const char*>(
        std::memchr(next, kCarriageReturn, static_cast<std::size_t>(limit - next)));
    if (cr == nullptr || cr + 1 >= limit || cr[1] != kLineFeed ||
        static_cast<std::size_t>(cr - next) > kMaxLineLength ||
        std::memchr(next, kCtrlZ, static_cast<std::size_t>(cr - next)) != nullptr) {
      break;
    }
    next = cr + 2;
    found = {next, found.lines + 1};
  }
  return found;
}

}  // namespace

WholeLines ScanWholeLines(const char* start, const char* limit, std::int64_t maxLines) {
  static const Scanner scan = ScannerOf(FastestScanMethod());
  return scan(start, limit, maxLines);
}

}  // namespace text
