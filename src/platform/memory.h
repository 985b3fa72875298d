// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The largest free memory block. On Linux every request of the program fits, so the probe
// answers a size larger than any request; tests set a smaller one to simulate shortage.
#include <cstddef>
#include <optional>

namespace platform {

inline constexpr std::size_t kPlentyOfMemory = 16 * 1024 * 1024;

std::size_t LargestFreeBlock();
void SetLargestFreeBlockForTest(std::optional<std::size_t> size);

}  // namespace platform
