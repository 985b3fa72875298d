// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/lines.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "text/textfile.h"
#include "text/words.h"

namespace nodelist {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';

// The line ends and the Ctrl-Z are the only characters at or below Ctrl-Z that stop a line.
inline bool StopsLine(char c) {
  return static_cast<unsigned char>(c) <= static_cast<unsigned char>(kCtrlZ) &&
         (c == kLineFeed || c == kCarriageReturn || c == kCtrlZ);
}

const char* StopByByte(const char* from, const char* end) {
  while (from < end && !StopsLine(*from)) {
    ++from;
  }
  return from;
}

bool MarkedByLine(LineCursor& cursor, Line& line, const HostFilter& hosts) {
  while (NextLine(cursor, line)) {
    if (StopsAt(line.text, hosts)) {
      return true;
    }
  }
  return false;
}

#if defined(__x86_64__)
constexpr std::ptrdiff_t kBlock = 64;

// One bit per byte of a block of 64: the CRs, the LFs, the bytes that may begin a marked line
// (Z, R, H and B and more: each is checked again), and whether a Ctrl-Z stands in the block.
struct BlockMasks {
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
  std::uint64_t marked = 0;
  bool ctrlZ = false;
};

[[gnu::target("avx2")]] inline std::uint64_t BitsOf32(__m256i bytes, char of) {
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(of))));
}

[[gnu::target("avx2")]] inline void MasksOf32(const char* at, int shift, BlockMasks& masks) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  // Bit 5 set makes a letter small and changes no line end.
  const __m256i small = _mm256_or_si256(bytes, _mm256_set1_epi8(0x20));
  const std::uint64_t letters =
      BitsOf32(small, 'z') | BitsOf32(small, 'r') | BitsOf32(small, 'h') | BitsOf32(small, 'b');
  masks.crs |= BitsOf32(bytes, kCarriageReturn) << shift;
  masks.lfs |= BitsOf32(bytes, kLineFeed) << shift;
  masks.marked |= letters << shift;
  masks.ctrlZ = masks.ctrlZ || BitsOf32(bytes, kCtrlZ) != 0;
}

[[gnu::target("avx2")]] inline BlockMasks MasksBy32(const char* at) {
  BlockMasks masks;
  MasksOf32(at, 0, masks);
  MasksOf32(at + 32, 32, masks);
  return masks;
}

// The bits of a 64-bit table chosen by the low six bits of each byte: those of Z, R, H and B
// in either case (26 and 58, 18 and 50, 8 and 40, 2 and 34). Other bytes with the same six bits
// pass too, and are sorted out after.
constexpr std::uint64_t kLetterTable = (std::uint64_t{1} << 26) | (std::uint64_t{1} << 58) |
                                       (std::uint64_t{1} << 18) | (std::uint64_t{1} << 50) |
                                       (std::uint64_t{1} << 8) | (std::uint64_t{1} << 40) |
                                       (std::uint64_t{1} << 2) | (std::uint64_t{1} << 34);

[[gnu::target("avx512f,avx512bw,avx512bitalg")]] inline BlockMasks MasksBy64(const char* at) {
  const __m512i bytes = _mm512_loadu_si512(at);
  BlockMasks masks;
  masks.lfs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLineFeed));
  masks.crs = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCarriageReturn));
  masks.marked =
      _mm512_bitshuffle_epi64_mask(_mm512_set1_epi64(static_cast<long long>(kLetterTable)), bytes);
  masks.ctrlZ = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCtrlZ)) != 0;
  return masks;
}

// The same for the `size` bytes (fewer than 64) at the end of a stretch, loaded under a mask so
// that no byte after them is read.
[[gnu::target("avx512f,avx512bw,avx512bitalg")]] inline BlockMasks MasksOfTail64(const char* at,
                                                                                 std::size_t size) {
  const __mmask64 valid = (std::uint64_t{1} << size) - 1;
  const __m512i bytes = _mm512_maskz_loadu_epi8(valid, at);
  BlockMasks masks;
  masks.lfs = _mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8(kLineFeed));
  masks.crs = _mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8(kCarriageReturn));
  masks.marked =
      _mm512_bitshuffle_epi64_mask(_mm512_set1_epi64(static_cast<long long>(kLetterTable)), bytes) &
      valid;
  masks.ctrlZ = _mm512_mask_cmpeq_epi8_mask(valid, bytes, _mm512_set1_epi8(kCtrlZ)) != 0;
  return masks;
}

// The first CR, LF or Ctrl-Z from `from` on, 32 or 64 bytes at a time.
[[gnu::target("avx2")]] const char* StopBy32(const char* from, const char* end) {
  for (; end - from >= 32; from += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const auto stops = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCarriageReturn)),
                                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kLineFeed))),
                        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCtrlZ)))));
    if (stops != 0) {
      return from + __builtin_ctz(stops);
    }
  }
  return StopByByte(from, end);
}

[[gnu::target("avx512f,avx512bw")]] const char* StopBy64(const char* from, const char* end) {
  for (; end - from >= 64; from += 64) {
    const __m512i bytes = _mm512_loadu_si512(from);
    const std::uint64_t stops = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCarriageReturn)) |
                                _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLineFeed)) |
                                _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCtrlZ));
    if (stops != 0) {
      return from + __builtin_ctzll(stops);
    }
  }
  return StopBy32(from, end);
}

// Passes over whole blocks of 64 bytes while no marked line starts in them. A line starts after
// each CR and LF (the one after the CR of a CR LF is an LF, never marked); the lines passed are
// counted by their CRs and LFs less the LFs of the CR LFs. At the first block with a marked line
// start the cursor moves to it; a block with a Ctrl-Z, and the bytes after the last whole block,
// are left to the line by line reader from the last line start passed, unless the masks of
// those bytes can be had without reading past them (`tailMasksOf`): then they are one block
// more, and the reader is not needed.
template <BlockMasks (*masksOf)(const char*),
          BlockMasks (*tailMasksOf)(const char*, std::size_t) = nullptr>
[[gnu::always_inline]] inline bool MarkedByBlocks(LineCursor& cursor, Line& line,
                                                  const HostFilter& hosts) {
  const char* const end = cursor.end;
  const auto startAt = [end](const char* at) {
    return std::string_view(at, static_cast<std::size_t>(std::min<std::ptrdiff_t>(12, end - at)));
  };
  if (cursor.next < end && StopsAt(startAt(cursor.next), hosts)) {
    return NextLine(cursor, line);
  }
  std::int64_t number = cursor.number;
  std::uint64_t startCarry = 1;  // the block starts a line: the cursor's line
  std::uint64_t crCarry = 0;     // the block before ended in a CR
  const char* at = cursor.next;
  // Answers whether a marked line starts in the block at `at`, the cursor then on it.
  const auto stopsIn = [&](const BlockMasks& masks) {
    const std::uint64_t breaks = masks.crs | masks.lfs;
    const std::uint64_t pairs = ((masks.crs << 1) | crCarry) & masks.lfs;
    std::uint64_t hits = ((breaks << 1) | startCarry) & masks.marked;
    while (hits != 0) {
      const int first = __builtin_ctzll(hits);
      if (StopsAt(startAt(at + first), hosts)) {
        const std::uint64_t before = (std::uint64_t{1} << first) - 1;
        cursor.number =
            number + __builtin_popcountll(breaks & before) - __builtin_popcountll(pairs & before);
        cursor.next = at + first;
        return true;
      }
      hits &= hits - 1;
    }
    number += __builtin_popcountll(breaks) - __builtin_popcountll(pairs);
    startCarry = breaks >> 63;
    crCarry = masks.crs >> 63;
    return false;
  };
  bool ctrlZ = false;
  for (; end - at >= kBlock; at += kBlock) {
    const BlockMasks masks = masksOf(at);
    if (masks.ctrlZ) {
      ctrlZ = true;
      break;
    }
    if (stopsIn(masks)) {
      return NextLine(cursor, line);
    }
  }
  if constexpr (tailMasksOf != nullptr) {
    // After a block with a Ctrl-Z the line by line reader takes over from its last line start.
    const BlockMasks masks =
        !ctrlZ && at < end ? tailMasksOf(at, static_cast<std::size_t>(end - at)) : BlockMasks{};
    if (!ctrlZ && !masks.ctrlZ) {
      if (at < end && stopsIn(masks)) {
        return NextLine(cursor, line);
      }
      // A last line without its line end is a line too.
      if (end > cursor.next && end[-1] != kCarriageReturn && end[-1] != kLineFeed) {
        ++number;
      }
      cursor.number = number;
      cursor.next = end;
      return false;
    }
  }
  cursor.number = number;
  // The last line end passed, looked for backwards from the first byte not passed: found once,
  // not kept block by block (whether a block holds one is a branch no CPU predicts, as lines
  // are longer than blocks about as often as not).
  const char* lastBreak = nullptr;
  for (const char* back = at; back > cursor.next; --back) {
    if (back[-1] == kCarriageReturn || back[-1] == kLineFeed) {
      lastBreak = back - 1;
      break;
    }
  }
  if (lastBreak != nullptr) {
    // After the last line end passed; a CR's LF in the bytes not passed belongs to it.
    cursor.next = lastBreak + 1;
    if (*lastBreak == kCarriageReturn && cursor.next < end && *cursor.next == kLineFeed) {
      ++cursor.next;
    }
  }
  return MarkedByLine(cursor, line, hosts);
}

[[gnu::target("avx2,popcnt"), gnu::flatten]] bool MarkedBy32(LineCursor& cursor, Line& line,
                                                             const HostFilter& hosts) {
  return MarkedByBlocks<MasksBy32>(cursor, line, hosts);
}

[[gnu::target("avx512f,avx512bw,avx512bitalg,popcnt"), gnu::flatten]] bool MarkedBy64(
    LineCursor& cursor, Line& line, const HostFilter& hosts) {
  return MarkedByBlocks<MasksBy64, MasksOfTail64>(cursor, line, hosts);
}
#endif

using Stopper = const char* (*)(const char*, const char*);

// The line stop finder of this CPU.
Stopper StopperOfCpu() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx2")) {
    return StopBy64;
  }
  if (__builtin_cpu_supports("avx2")) {
    return StopBy32;
  }
#endif
  return StopByByte;
}

using Skipper = bool (*)(LineCursor&, Line&, const HostFilter&);

Skipper SkipperOf(SkipMethod method) {
#if defined(__x86_64__)
  switch (method) {
    case SkipMethod::kBy64:
      return MarkedBy64;
    case SkipMethod::kBy32:
      return MarkedBy32;
    case SkipMethod::kByLine:
      break;
  }
#endif
  (void)method;
  return MarkedByLine;
}

SkipMethod FastestSkipMethod() {
  if (SkipMethodAvailable(SkipMethod::kBy64)) {
    return SkipMethod::kBy64;
  }
  return SkipMethodAvailable(SkipMethod::kBy32) ? SkipMethod::kBy32 : SkipMethod::kByLine;
}

}  // namespace

LineCursor CursorOn(std::string_view text, std::int64_t number) {
  LineCursor cursor;
  cursor.next = text.data();
  cursor.end = text.data() + text.size();
  cursor.number = number;
  return cursor;
}

bool NextLine(LineCursor& cursor, Line& line) {
  const char* start = cursor.next;
  if (start >= cursor.end || cursor.ctrlZ) {
    return false;
  }
  static const Stopper stopper = StopperOfCpu();
  const char* stop = stopper(start, cursor.end);
  if (stop < cursor.end && *stop == kCtrlZ) {
    cursor.ctrlZ = true;
    cursor.end = stop;
    if (stop == start) {
      cursor.next = stop;
      return false;
    }
  }
  line.text = std::string_view(
      start, std::min<std::size_t>(static_cast<std::size_t>(stop - start), text::kMaxLineLength));
  line.number = cursor.number++;
  const char* next = stop;
  if (next < cursor.end) {
    ++next;
    if (*stop == kCarriageReturn && next < cursor.end && *next == kLineFeed) {
      ++next;
    }
  }
  cursor.next = next;
  return true;
}

bool IsMarked(std::string_view start) {
  if (start.empty()) {
    return false;
  }
  switch (start[0] & ~0x20) {
    case 'Z':
    case 'R':
    case 'B':
      return true;
    case 'H':
      // Not the Hub and Hold lines, many in a list, which begin no net.
      return start.size() >= 3 && (start[1] | 0x20) == 'o' && (start[2] | 0x20) == 's';
    default:
      return false;
  }
}

bool StopsAt(std::string_view start, const HostFilter& hosts) {
  if (!IsMarked(start)) {
    return false;
  }
  constexpr std::string_view kHost = "host,";
  if (!hosts.only || start.size() <= kHost.size()) {
    return true;
  }
  for (std::size_t i = 0; i < kHost.size(); ++i) {
    if ((start[i] | 0x20) != kHost[i]) {
      return true;
    }
  }
  unsigned net = 0;
  std::size_t at = kHost.size();
  for (; at < start.size() && at < kHost.size() + 5 && text::IsDigit(start[at]); ++at) {
    net = net * 10 + static_cast<unsigned>(start[at] - '0');
  }
  if (at == kHost.size() || at == start.size() || start[at] != ',' || net > 0xFFFF) {
    return true;
  }
  return std::find(hosts.nets.begin(), hosts.nets.end(), net) != hosts.nets.end();
}

bool NextMarkedLine(LineCursor& cursor, Line& line, const HostFilter& hosts) {
  static const Skipper skipper = SkipperOf(FastestSkipMethod());
  return skipper(cursor, line, hosts);
}

bool SkipMethodAvailable(SkipMethod method) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  switch (method) {
    case SkipMethod::kBy64:
      return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512bitalg");
    case SkipMethod::kBy32:
      return avx2;
    case SkipMethod::kByLine:
      return true;
  }
#endif
  return method == SkipMethod::kByLine;
}

bool NextMarkedLineBy(SkipMethod method, LineCursor& cursor, Line& line, const HostFilter& hosts) {
  return SkipperOf(method)(cursor, line, hosts);
}

}  // namespace nodelist
