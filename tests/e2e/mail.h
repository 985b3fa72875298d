// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The judge of a mail directory as a mailer and a tosser take it, which the crash-state checker,
// the fault tests and the kill tests share: every stored message, flow file and packet whole,
// each naming only files that are there, and what another program left there kept; and what the
// forward added, message by message and line by line.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// A tree as relative path -> bytes, directories left out (kinds.h reads one from disk).
using Tree = std::map<std::string, std::string>;

struct Mail {
  // The messages each destination ("280/10", "280/10.12") got beyond those `before` held,
  // stored and packed, and their number.
  std::map<std::string, int> messagesTo;
  std::size_t messages = 0;
  // The files the stored messages among them attach, by their subject.
  std::map<std::string, int> attached;
  // The lines flow files got beyond those `before` held, as "<flow file> <line>", and their
  // number.
  std::map<std::string, int> flowLinesAdded;
  std::size_t flowLines = 0;
  // Files of the directory that no reader takes: temporary files, busy flags, anything else.
  std::vector<std::string> others;
  // What a reader would find partial or dangling, or another program's mail that was lost.
  std::vector<std::string> faults;
};

// The stored messages, flow files and packets below `directory` (relative to the root, as the
// tree's paths are) in `tree`, judged against the tree `before` the run. `root` is the tree's
// absolute root with a trailing '/': a message or flow line attaches a file of the tree by its
// absolute path.
Mail ReadMail(const Tree& tree, const Tree& before, const std::string& directory,
              const std::string& root);

}  // namespace e2e
