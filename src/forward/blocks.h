// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files of the outbound that may be far larger than memory (another program's packet, a sparse
// file): they are copied and searched a block at a time, never read whole.
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace forward {

// Copies the first `length` bytes of `from` to the end of `to`. A file that holds fewer answers
// kIoDiskRead: it shrank under the copy.
[[nodiscard]] int CopyBlocks(platform::File& from, platform::File& to, std::int64_t length);

// True when the file `path` holds `needle` at or after byte `from`.
bool HoldsFrom(std::string_view path, std::int64_t from, std::string_view needle);

}  // namespace forward
