#pragma once
// The NodeDiff application engine: A, C and D commands from the old list and the NodeDiff
// into the new list, with the CRC, the progress line and the ranges of a trimmed list.
namespace driver {
struct Run;
}

namespace apply {

// Applies the paired NodeDiff, then verifies and turns the files over (turnover.h).
void ApplyNodeDiff(driver::Run& run);

}  // namespace apply
