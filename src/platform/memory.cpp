// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/memory.h"

namespace platform {

namespace {
// Holds the size a test has set; while it is empty, or after nullopt is passed, kPlentyOfMemory is
// answered.
std::optional<std::size_t> testLargestFreeBlock;
}

std::size_t LargestFreeBlock() {
  return testLargestFreeBlock.value_or(kPlentyOfMemory);
}

void SetLargestFreeBlockForTest(std::optional<std::size_t> size) {
  testLargestFreeBlock = size;
}

}  // namespace platform
