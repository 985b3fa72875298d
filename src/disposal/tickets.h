#pragma once
// TIC tickets: erasing those that announce the NodeDiff just applied.
namespace state {
struct Run;
}

namespace disposal {

void DeleteTickets(state::Run& run);

}  // namespace disposal
