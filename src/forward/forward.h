// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Forwarding the applied NodeDiff to other nodes as netmail file attaches.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"
#include "forward/address.h"
#include "state/pending.h"

namespace state {
struct Run;
}

namespace forward {

// Why a forward serves no entry at all, before any entry is looked at: none configured, the
// NodeDiff deleted (nothing to attach), or an owner address that does not parse (nothing to
// send from).
enum class ForwardRefusal { kNone, kNoEntries, kDeleteNodeDiff, kInvalidOwner };
ForwardRefusal RefusalOf(const config::ConfigRecord& cfg);
// The system's own address as every forward reads it; nothing when it does not parse.
std::optional<FidoAddress> OwnerOf(const config::ConfigRecord& cfg);
// A forward entry's destination: its `address`, the zone and net it leaves out the owner's.
std::optional<FidoAddress> DestinationOf(std::string_view address, const FidoAddress& owner);
// True when forward entry `entry` (from 0) is among the configured ones and its section mask
// holds section `section` (from 1).
bool ServesSection(const config::ConfigRecord& cfg, std::size_t entry, unsigned section);

// The directory of the file a forward attaches: the moved NodeDiff's, or where it arrived when
// it is not moved.
const std::string& AttachedDirectory(const config::ConfigRecord& cfg);
// The attached file `diffName`.`extension` in AttachedDirectory.
std::string AttachedName(const config::ConfigRecord& cfg, std::string_view diffName,
                         std::string_view extension);

// The path of the attached file `path` (the program's CP437 name) as the flow file and the
// subject give it to the mailer: the file's name on disk from the root, in the bytes of the
// file system, as a program the run starts is given a name.
std::string SentPath(std::string_view path);
// Why the attached file, named by `sentPath` (as SentPath gives it), cannot go out: a byte below
// 32 or 127, which would end or break the flow file's line or the subject that names it; or, for
// a stored message, a path longer than its subject holds, where a cut path would name another
// file or none.
enum class AttachRefusal { kNone, kUnsendable, kLongerThanSubject };
AttachRefusal AttachRefusalOf(const config::ConfigRecord& cfg, std::string_view sentPath);

// Forwards to every entry of the current section. Each entry's write is named in the pass's
// pending record before it is made and the entry leaves the record once it is served.
void ForwardNodeDiff(state::Run& run);
// The entries ForwardNodeDiff will serve, numbered from 1 with their addresses as configured;
// none when forwarding is off or refused (DeleteNodeDiff, an owner address that does not parse).
std::vector<state::PendingEntry> EntriesToServe(const state::Run& run);
// Finishes the forward of an interrupted run to the entries run.pending still names: none when
// the NodeDiff to attach is gone, and none whose entry is configured differently now. The write
// the killed run had begun is recognised on disk and not made again, or only its packet is
// made when its flow line is there. In direct mode, this program's busy flags anywhere in the
// outbound whose process is gone from this host go first, and a flag of an earlier release,
// which names no process, at a destination still to serve.
void FinishForward(state::Run& run);

}  // namespace forward
