// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The real FidoNet peers in the tests: the tosser (crashmail) tossing what lies in its
// inbound, and a mailer (binkd) sending an outbound over the loopback to a second mailer. The
// systems are fixed: 2:280/5 sends to the node 2:280/10, which answers for its point
// 2:280/10.12 as well.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace support {

// The peer's program, along the PATH or where Debian puts it (/usr/sbin is not on every
// user's PATH); nothing when it is not installed.
std::optional<std::string> FindPeer(const std::string& name);

// A program started in the background, its output going to the file `output`; -1 when it
// cannot start.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output);
// Its exit code, or nothing when it did not end within `limit` (it is then killed).
std::optional<int> WaitFor(pid_t pid, std::chrono::seconds limit);
// Starts the program and waits up to a minute for it.
std::optional<int> RunPeer(const std::vector<std::string>& arguments, const std::string& output);

// Tosses what lies in `root`in/ with the tosser of 2:280/10 and its point: netmail goes to
// `root`netmail/ (a *.MSG area), anything it cannot place to `root`bad/. `root` ends in '/';
// the directories are made. The tosser's exit code, its output in `root`peer.out and its log
// in `root`crashmail.log.
std::optional<int> Toss(const std::string& crashmail, const std::string& root);

struct MailerSession {
  bool listening = false;       // the node's mailer came up
  std::optional<int> exitCode;  // of 2:280/5's mailer
  std::string transcript;       // both mailers' logs and output, for a failure message
};

// A system that answers calls: its name (of its files under the root) and its addresses.
struct AnsweringNode {
  std::string name;
  std::string addresses;  // "2:280/10@fidonet 2:280/10.12@fidonet"
};

// Starts a mailer for each node on a free loopback port, receiving into `root`NAME-in/, and
// runs the mailer of 2:280/5 once with the outbound `root`sender-out/ for its own zone 2 (the
// outbounds of other zones beside it, sender-out.ZZZ): what it holds for each node is sent to
// that node. `root` ends in '/'; the directories are made.
MailerSession SendOutboundTo(const std::string& binkd, const std::string& root,
                             const std::vector<AnsweringNode>& nodes);

// Starts the mailer of the node 2:280/10 (and its point) on a free loopback port, receiving
// into `root`node-in/, and runs the mailer of 2:280/5 once with the outbound `root`sender-out/:
// what that outbound holds for the node and the point is sent. `root` ends in '/'; the
// directories are made.
MailerSession SendOutbound(const std::string& binkd, const std::string& root);

}  // namespace support
