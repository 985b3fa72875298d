// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Flag files that say who holds something (the run's busy flag, a destination's busy flag for
// the mailer): a flag must appear with its line or not at all, never empty, since an empty flag
// names no owner and keeps everyone out until it is old; and only under a name that is free.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes `line` as the new file `name`: under a temporary name beside it (temporary.h, with
// `suffix`), committed durably, and named only when no file of that name exists in any case,
// kIoFileExists otherwise. A run killed on the way leaves no flag, and its temporary file is
// erased by the next run that makes the same flag.
[[nodiscard]] int CreateFlagFile(std::string_view name, std::string_view line,
                                 std::string_view suffix);

// A flag's line is short; a longer text is no line a flag of this program holds.
inline constexpr std::size_t kLongestFlagText = 300;

// The text of the flag file `name`; none when it cannot be read or is longer than
// kLongestFlagText.
std::optional<std::string> ReadFlagFile(std::string_view name);

}  // namespace platform
