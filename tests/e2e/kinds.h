// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Small runs of each kind that the fault tests and the crash-state checker share, and the
// judge of a tree: the invariants of the names that the program's readers take (NodeLists,
// indexes, NodeDiffs, messages, flow files, packets) and of nothing else, so that a temporary
// file of any name is never mistaken for a fault.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "mail.h"

namespace e2e {

// The tree below `root` (mail.h's Tree).
Tree ReadTree(const std::filesystem::path& root);

// Names the program's readers take, given in upper case.
std::string Name(const std::string& relative);
std::string Directory(const std::string& relative);
bool IsNodeList(const std::string& name);
bool IsIndex(const std::string& name);
bool IsNodeDiff(const std::string& name);

// One small run of a kind: it writes its tree and answers its configuration. NODELIST.045 and
// NODEDIFF.052 in list/ and in/, the busy flag on, the old list deleted; forwarding kinds
// send to 2:280/10 and 2:280/10.12 from mail/, where another program's message, or crash flow
// file and packet for 2:280/10, lie already; the point's directory is made by the run.
struct Kind {
  const char* name;
  std::function<config::ConfigRecord(const Scratch&)> prepare;
};
// PlainApplication, TrimmedWithOutsideIndex, Move, ForwardAsMsg, ForwardToOutbound,
// TrimmedWithInsideIndex.
const std::vector<Kind>& Kinds();
const Kind& KindNamed(const std::string& name);
void PrintTo(const Kind& kind, std::ostream* out);

// An outbound packet of one message, as another program leaves it for a node.
std::string PacketOfAnotherProgram();

// What the judge knows: the tree before a run and after a whole run of the same kind.
struct Versions {
  Tree before;
  Tree after;
  std::string root;  // the tree's root, with a trailing '/'
};

// The messages and flow lines of a tree beyond those another program left, and what each
// destination got of them (mail.h): its messages by destination, and each line by its flow file.
struct Sent {
  std::size_t messages = 0;
  std::size_t flowLines = 0;
  std::map<std::string, int> messagesTo;
  std::map<std::string, int> flowLinesAdded;
};

// Every invariant of `tree`; what is wrong goes into `faults`. A NodeList or index is the old
// file or the new one, and lies with its index; a NodeDiff is as it arrived, and stays until
// the new list is there; a message, flow file or packet is whole, names only files that exist
// and keeps what another program wrote.
Sent Judge(const Tree& tree, const Versions& versions, std::vector<std::string>& faults);

}  // namespace e2e
