// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Forwarding the applied NodeDiff to other nodes as netmail file attaches.
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"
#include "state/pending.h"

namespace state {
struct Run;
}

namespace forward {

// The directory of the file a forward attaches: the moved NodeDiff's, or where it arrived when
// it is not moved.
const std::string& AttachedDirectory(const config::ConfigRecord& cfg);

// The path of the attached file `path` (the program's CP437 name) as the flow file and the
// subject give it to the mailer: the file's name on disk from the root, in the bytes of the
// file system, as a program the run starts is given a name.
std::string SentPath(std::string_view path);

// Forwards to every entry of the current section. Each entry's write is named in the pass's
// pending record before it is made and the entry leaves the record once it is served.
void ForwardNodeDiff(state::Run& run);
// The entries ForwardNodeDiff will serve, numbered from 1 with their addresses as configured;
// none when forwarding is off or refused (DeleteNodeDiff, an owner address that does not parse).
std::vector<state::PendingEntry> EntriesToServe(const state::Run& run);
// Finishes the forward of an interrupted run to the entries run.pending still names: none when
// the NodeDiff to attach is gone, and none whose entry is configured differently now. The write
// the killed run had begun is recognised on disk and not made again, or only its packet is
// made when its flow line is there; busy flags the killed run left at those destinations go.
void FinishForward(state::Run& run);

}  // namespace forward
