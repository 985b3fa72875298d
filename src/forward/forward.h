#pragma once
// Forwarding the applied NodeDiff to other nodes as netmail file attaches.
namespace driver {
struct Run;
}

namespace forward {

void ForwardNodeDiff(driver::Run& run);

}  // namespace forward
