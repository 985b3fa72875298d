#pragma once
// Forwarding the applied NodeDiff to other nodes as netmail file attaches.
namespace state {
struct Run;
}

namespace forward {

void ForwardNodeDiff(state::Run& run);

}  // namespace forward
