#pragma once
// Cutting an open file back to a length, the step that undoes a failed append.
#include <cstdint>

#include "platform/files.h"

namespace platform {

// Sets the length of the open file to `length` bytes (shorter: the rest is gone; longer: the
// gap reads as NUL bytes). The position is left where it was.
int Truncate(File& file, std::int64_t length);

}  // namespace platform
