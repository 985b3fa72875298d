#pragma once
// TIC tickets: erasing those that announce the NodeDiff just applied.
namespace driver {
struct Run;
}

namespace disposal {

void DeleteTickets(driver::Run& run);

}  // namespace disposal
