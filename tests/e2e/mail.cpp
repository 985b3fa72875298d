// SPDX-License-Identifier: GPL-2.0-or-later
#include "mail.h"

#include <cctype>
#include <filesystem>
#include <optional>

#include "support/ftn.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Judges the mail files below one directory of an in-memory tree against the same tree as it was
// before a run. ReadMail picks a reader by each file's extension, and the readers add their faults
// and counts to one shared Mail. Stored messages count as new by file name, flow lines and packed
// messages by their place after the earlier ones. A second pass, over the earlier tree, finds
// stored messages that were altered or are gone.
std::string UpperExtension(const std::string& relative) {
  std::string extension = fs::path(relative).extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return extension;
}

// Net 280, node 10, point 12 gives "280/10.12", and point 0 gives "280/10". The zone is left out,
// so equal numbers in two zones share one count.
std::string Destination(unsigned net, unsigned node, unsigned point) {
  return std::to_string(net) + "/" + std::to_string(node) +
         (point == 0 ? "" : "." + std::to_string(point));
}

struct Judging {
  const Tree& tree;
  const Tree& before;
  const std::string& root;
  Mail mail;

  // The tree holds no directories, so a path to one does not exist here, nor does any path outside
  // the root.
  bool Exists(const std::string& absolute) const {
    return absolute.starts_with(root) && tree.contains(absolute.substr(root.size()));
  }
  const std::string* Before(const std::string& relative) const {
    const auto found = before.find(relative);
    return found == before.end() ? nullptr : &found->second;
  }

  void Message(const std::string& relative, const std::string& bytes) {
    const std::optional<support::StoredMessage> message = support::ReadStoredMessage(bytes);
    if (!message || !message->textTerminated) {
      mail.faults.push_back(relative + " is a partial message");
      return;
    }
    if (!message->subject.empty() && !Exists(message->subject)) {
      mail.faults.push_back(relative + " attaches " + message->subject + ", which is not there");
    }
    // A name already in the earlier tree is not counted, and ReadMail's last loop compares its
    // bytes.
    if (Before(relative) == nullptr) {
      mail.messagesTo[Destination(message->destNet, message->destNode, message->destPoint)] += 1;
      ++mail.messages;
      if (!message->subject.empty()) {
        mail.attached[message->subject] += 1;
      }
    }
  }

  void FlowFile(const std::string& relative, const std::string& bytes) {
    bool terminated = false;
    const std::vector<std::string> lines = support::FlowLines(bytes, terminated);
    const std::string* old = Before(relative);
    // Another program may have left its last line unended; the forward ends it before its own.
    if (!terminated && !lines.empty() && (old == nullptr || *old != bytes)) {
      mail.faults.push_back(relative + " ends in a partial line");
    }
    for (const std::string& line : lines) {
      if (!line.empty() && !Exists(line)) {
        mail.faults.push_back(relative + " sends " + line + ", which is not there");
      }
    }
    bool unused = false;
    const std::size_t kept = old == nullptr ? 0 : support::FlowLines(*old, unused).size();
    if (lines.size() < kept) {
      mail.faults.push_back(relative + " lost another program's lines");
      return;
    }
    // Earlier lines are taken to come first: with 2 before and 5 now, indexes 2 to 4 are counted
    // as added. A line added twice counts 2 under its key.
    for (std::size_t i = kept; i < lines.size(); ++i) {
      mail.flowLinesAdded[relative + " " + lines[i]] += 1;
      ++mail.flowLines;
    }
  }

  void Packet(const std::string& relative, const std::string& bytes) {
    const std::optional<support::Packet> packet = support::ReadPacket(bytes);
    if (!packet) {
      mail.faults.push_back(relative + " is a partial packet");
      return;
    }
    const std::string* old = Before(relative);
    // The earlier packet must itself be readable, since its message count is taken without a
    // check.
    const std::size_t kept = old == nullptr ? 0 : support::ReadPacket(*old)->messages.size();
    if (packet->messages.size() < kept) {
      mail.faults.push_back(relative + " lost another program's messages");
      return;
    }
    for (std::size_t i = kept; i < packet->messages.size(); ++i) {
      const support::PackedMessage& message = packet->messages[i];
      // The point comes from the packet's header, net and node from each message.
      mail.messagesTo[Destination(message.destNet, message.destNode, packet->destPoint)] += 1;
      ++mail.messages;
    }
  }
};

}  // namespace

Mail ReadMail(const Tree& tree, const Tree& before, const std::string& directory,
              const std::string& root) {
  Judging judging{tree, before, root, {}};
  // The slash keeps a sibling such as "mail2/" out when the directory is "mail".
  const std::string prefix = directory + "/";
  for (const auto& [relative, bytes] : tree) {
    if (!relative.starts_with(prefix)) {
      continue;
    }
    const std::string extension = UpperExtension(relative);
    // The size includes the dot: ".FLO" and ".HLO" both leave "LO" after two characters, ".OUT"
    // leaves "UT". Checking the size first also keeps substr from throwing on a name without an
    // extension.
    if (extension == ".MSG") {
      judging.Message(relative, bytes);
    } else if (extension.size() == 4 && extension.substr(2) == "LO") {
      judging.FlowFile(relative, bytes);
    } else if (extension.size() == 4 && extension.substr(2) == "UT") {
      judging.Packet(relative, bytes);
    } else {
      judging.mail.others.push_back(relative);
    }
  }
  // Other programs' messages stay as they were.
  for (const auto& [relative, bytes] : before) {
    if (relative.starts_with(prefix) && UpperExtension(relative) == ".MSG" &&
        (!tree.contains(relative) || tree.at(relative) != bytes)) {
      judging.mail.faults.push_back("another program's " + relative + " changed");
    }
  }
  return judging.mail;
}

}  // namespace e2e
