// SPDX-License-Identifier: GPL-2.0-or-later
#include "kinds.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

// Keys are paths relative to the root, so trees read from two scratch directories can be compared
// entry by entry. Directories themselves are left out, so an empty one leaves no trace in the
// result. A root that does not exist makes the iterator throw.
Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    }
  }
  return tree;
}

namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

bool IsDigits(const std::string& text) {
  // all_of answers true for an empty range, so empty text has to be turned down separately.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

}  // namespace

std::string Directory(const std::string& relative) {
  return fs::path(relative).parent_path().string();
}
// The upper case lets the name tests below, which compare with capitals only, also take a file
// such as list/NODELIST.i45.
std::string Name(const std::string& relative) {
  return Upper(fs::path(relative).filename().string());
}

// Names the program's readers take.
bool IsNodeList(const std::string& name) {
  // Nine characters of prefix and exactly three digits make twelve: NODELIST.045 passes, while a
  // temporary or longer name does not.
  return name.starts_with("NODELIST.") && name.size() == 12 && IsDigits(name.substr(9));
}
// NODELIST.I45 passes here and fails IsNodeList, whose three last characters must all be digits,
// so no name is both.
bool IsIndex(const std::string& name) {
  return name.starts_with("NODELIST.I") && name.size() == 12 && IsDigits(name.substr(10));
}
// Unlike the two tests above, the three characters after the dot may be anything, not only digits.
bool IsNodeDiff(const std::string& name) {
  return name.starts_with("NODEDIFF.") && name.size() == 12;
}

namespace {

// The settings that all kinds start from; each kind changes its own copy afterwards.
config::ConfigRecord Common(const Scratch& scratch) {
  config::ConfigRecord record = DefaultConfig(scratch);
  record.UseBusyFlag = true;
  record.DeleteNodeList = true;
  return record;
}

// NODELIST.045 of a few dozen nodes and the NodeDiff to NODELIST.052.
void PlainWeek(const Scratch& scratch) {
  const testgen::NodeListText old = testgen::GenerateNodeList(7, 40, 1997, 45);
  const testgen::WeeklyStep step = testgen::NextWeek(old, 52, 10);
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(old.lines, true));
  WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(step.diff));
}

// The forward entries of the *.MSG and outbound kinds, the NodeDiff moved first, and what
// another program already left for the nodes.
config::ConfigRecord Forwarding(const Scratch& scratch, bool direct) {
  PlainWeek(scratch);
  config::ConfigRecord record = Common(scratch);
  record.MoveDiffPath = scratch.Path("moved", true);
  record.NetmailPath = scratch.Path("mail", true);
  record.DirectOutbound = direct;
  record.OwnerAddress = "2:280/5";
  record.ForwardTemplate = scratch.Path("forward.txt");
  WriteFile(record.ForwardTemplate, "The NodeDiff of this week.\r\n");
  SetForwardEntries(record, {{"Entry 1", "2:280/10"}, {"Entry 2", "2:280/10.12"}});
  fs::create_directories(scratch.root / "moved");
  fs::create_directories(scratch.root / "mail");
  if (direct) {
    // 2:280/10 is sent crash, where another program's crash mail waits already; the point's
    // directory is new.
    record.ForwardAttribute[0] = 0x0002;
    // The file name is the address in hexadecimal, net 280 = 0118 and node 10 = 000A, so this mail
    // waits for the same node as Entry 1.
    WriteFile(scratch.Path("mail/0118000A.clo"), scratch.Path("forward.txt") + "\r\n");
    WriteFile(scratch.Path("mail/0118000A.cut"), PacketOfAnotherProgram());
  } else {
    // A stored message has a header of 190 bytes, here all zero, and then its text closed by a
    // NUL. It takes number 1 in the directory before the program runs.
    WriteFile(scratch.Path("mail/1.msg"), std::string(190, '\0') + "another's" + '\0');
  }
  return record;
}

// A trimmed list that keeps the ranges (1, 3) and (10, 2) of an eleven-line full list, with
// its index beside it; the NodeDiff adds two lines outside the kept ranges.
config::ConfigRecord TrimmedOutside(const Scratch& scratch) {
  config::ConfigRecord record = Common(scratch);
  record.DeleteNodeDiff = true;
  record.InsideIndex = false;
  const std::string oldHeader = testgen::NodeListHeader("FidoNet", 1997, 45, 0);
  const std::string newHeader = testgen::NodeListHeader("FidoNet", 1997, 52, 0);
  std::vector<std::string> full{oldHeader};
  for (int i = 2; i <= 11; ++i) {
    full.push_back("," + std::to_string(i) + ",Node_" + std::to_string(i) +
                   ",Praha,Ivo_Petrov,-Unpublished-,9600,CM");
  }
  const std::vector<std::string> trimmed{
      ";A This Nodelist cutted with Nuxa (tm) utility by Quorvix Inc.",
      ";S Region 50 only",
      oldHeader,
      full[1],
      full[2],
      full[9],
      full[10]};
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(trimmed, true));
  // Each range is a pair of 16-bit numbers, low byte first: 1, 3 and then 10, 2. The length 8 must
  // be given, since the string would otherwise end at the first zero byte.
  WriteFile(scratch.Path("list/NODELIST.i45"), std::string("\x01\x00\x03\x00\x0A\x00\x02\x00", 8));
  WriteFile(scratch.Path("in/NODEDIFF.052"),
            testgen::FileBytes({oldHeader, "D1", "A1", newHeader, "C8", "A2",
                                ",40,New_A,Brno,Kai_Stone,-Unpublished-,300",
                                ",41,New_B,Brno,Kai_Stone,-Unpublished-,300", "C2"}));
  return record;
}

}  // namespace

// A packet header of 58 bytes is followed by one message: its type, 12 zero bytes for addresses,
// attribute and cost, then date, addressee, sender, subject and text, each closed by a NUL. Of the
// last three NULs the first ends the text and the other two end the packet. The pieces with zero
// bytes carry explicit lengths, because a literal converted to a string stops at its first NUL.
std::string PacketOfAnotherProgram() {
  std::string packet(58, '\0');
  packet[18] = 2;  // packet type
  return packet + std::string("\x02\0", 2) + std::string(12, '\0') + "01 Jan 26  00:00:00" +
         std::string(1, '\0') + "To" + std::string(1, '\0') + "From" + std::string(1, '\0') +
         "Subject" + std::string(1, '\0') + "Old text" + std::string(3, '\0');
}

// The table is built on the first call and lives until the program ends, so references into it,
// such as those KindNamed returns, stay valid. Building it writes no files; a kind's function does
// that when it is called with a scratch tree.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"PlainApplication",
       [](const Scratch& scratch) {
         PlainWeek(scratch);
         config::ConfigRecord record = Common(scratch);
         record.DeleteNodeDiff = true;
         return record;
       }},
      {"TrimmedWithOutsideIndex", TrimmedOutside},
      {"Move",
       [](const Scratch& scratch) {
         PlainWeek(scratch);
         config::ConfigRecord record = Common(scratch);
         record.MoveDiffPath = scratch.Path("moved", true);
         fs::create_directories(scratch.root / "moved");
         return record;
       }},
      {"ForwardAsMsg", [](const Scratch& scratch) { return Forwarding(scratch, false); }},
      {"ForwardToOutbound", [](const Scratch& scratch) { return Forwarding(scratch, true); }},
      {"TrimmedWithInsideIndex",
       [](const Scratch& scratch) {
         config::ConfigRecord record = TrimmedOutside(scratch);
         // The files stay those of TrimmedOutside, NODELIST.i45 included; only the setting
         // differs.
         record.InsideIndex = true;
         return record;
       }},
  };
  return kinds;
}

// GoogleTest finds this function by its name and argument type, and prints the kind's name instead
// of the object's raw bytes.
void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}

const Kind& KindNamed(const std::string& name) {
  for (const Kind& kind : Kinds()) {
    if (name == kind.name) {
      return kind;
    }
  }
  // A reference cannot stand for "not found", so an unknown name throws. The comparison is exact,
  // including case.
  throw std::invalid_argument("no kind " + name);
}

// Faults are appended and judging goes on, so one call reports everything wrong with the tree and
// keeps what the caller already had in the list.
Sent Judge(const Tree& tree, const Versions& versions, std::vector<std::string>& faults) {
  Sent sent;
  // The bytes must match a version under the same path; a path known to neither version is a fault
  // too.
  const auto versionOf = [&](const std::string& relative, const std::string& bytes) {
    const auto before = versions.before.find(relative);
    const auto after = versions.after.find(relative);
    return (before != versions.before.end() && before->second == bytes) ||
           (after != versions.after.end() && after->second == bytes);
  };
  for (const auto& [relative, bytes] : tree) {
    const std::string name = Name(relative);
    // Files whose names no reader takes, such as temporary ones, pass through this loop without a
    // check.
    if (IsNodeList(name) || IsIndex(name)) {
      if (!versionOf(relative, bytes)) {
        faults.push_back(relative + " is neither the old nor the new file (" +
                         std::to_string(bytes.size()) + " bytes)");
      }
      // A list's own index lies beside it whenever the list does.
      if (IsNodeList(name)) {
        // For list/NODELIST.045 this gives list/NODELIST.i45: the stem drops the extension, and
        // the last two digits follow the lower-case i. The lookups below depend on that exact
        // case.
        const std::string index = Directory(relative) + "/" + fs::path(relative).stem().string() +
                                  ".i" + relative.substr(relative.size() - 2);
        // The index must belong to the version whose bytes the list has, so a new list beside an
        // old index is a fault. Where that version has no index, nothing is demanded.
        for (const Tree* known : {&versions.before, &versions.after}) {
          const auto list = known->find(relative);
          const auto ownIndex = known->find(index);
          if (list != known->end() && list->second == bytes && ownIndex != known->end() &&
              (!tree.contains(index) || tree.at(index) != ownIndex->second)) {
            faults.push_back(relative + " lies without its index " + index);
          }
        }
      }
    } else if (IsNodeDiff(name)) {
      // The original is looked up under in/ wherever the file lies now, so a copy in moved/ must
      // also be whole.
      const std::string arrived = "in/" + fs::path(relative).filename().string();
      const auto original = versions.before.find(arrived);
      if (original == versions.before.end() || original->second != bytes) {
        faults.push_back(relative + " is not the NodeDiff as it arrived");
      }
    }
  }
  const Mail mail = ReadMail(tree, versions.before, "mail", versions.root);
  faults.insert(faults.end(), mail.faults.begin(), mail.faults.end());
  sent.messages = mail.messages;
  sent.flowLines = mail.flowLines;
  sent.messagesTo = mail.messagesTo;
  sent.flowLinesAdded = mail.flowLinesAdded;
  // Until the new list is there whole, the NodeDiff is there to make it again.
  for (const auto& [relative, bytes] : versions.after) {
    // Only lists that the run creates count here, and one with incomplete bytes counts as not yet
    // there.
    if (IsNodeList(Name(relative)) && !versions.before.contains(relative) &&
        !(tree.contains(relative) && tree.at(relative) == bytes)) {
      for (const auto& [diff, diffBytes] : versions.before) {
        // The NodeDiff must still lie at its first path with its first bytes; a copy moved
        // elsewhere does not satisfy this.
        if (IsNodeDiff(Name(diff)) && (!tree.contains(diff) || tree.at(diff) != diffBytes)) {
          faults.push_back(diff + " is gone while " + relative + " is not yet there");
        }
      }
    }
  }
  return sent;
}

}  // namespace e2e
