// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The kept ranges of a trimmed NodeList, in full-list line numbers.
#include <array>
#include <cstddef>
#include <cstdint>

namespace state {

inline constexpr std::size_t kMaxRanges = 2560;

struct IndexRange {
  std::uint16_t start = 0;  // first full-list line of the range, from 1
  std::uint16_t count = 0;  // lines in the range
};

// oldRanges describe the current list, newRanges the list being made; entries 0 to
// rangeCount - 1 are in use (range k of a message is entry k - 1).
struct RangeTables {
  std::array<IndexRange, kMaxRanges> oldRanges{};
  std::array<IndexRange, kMaxRanges> newRanges{};
  std::uint16_t rangeCount = 0;
};

}  // namespace state
