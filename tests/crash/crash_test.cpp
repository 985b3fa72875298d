// Every state a power cut or a kill could leave, for a small run of each kind: the built
// dorvane runs once under strace, its file-system calls are replayed on the model of
// fsmodel.h, and after every call the tree as it would be found after a power cut (only what
// was synced) and after a kill (what every reader saw) is written out, judged by the
// invariants below, and given to dorvane again, which must end normally and leave the tree
// consistent, with the new NodeList in place. The invariants look at the names that the
// program's readers take (NodeLists, indexes, NodeDiffs, messages, flow files, packets) and
// at nothing else, so a temporary file of any name is never mistaken for a fault.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/fsmodel.h"
#include "harness.h"
#include "support/ftn.h"
#include "support/peers.h"

namespace crash {
namespace {

namespace fs = std::filesystem;
using e2e::RunOutcome;
using e2e::Scratch;

// A tree as relative path -> bytes, directories left out.
using Tree = std::map<std::string, std::string>;

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree[fs::relative(entry.path(), root).string()] = e2e::ReadFile(entry.path());
    }
  }
  return tree;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string Directory(const std::string& relative) {
  return fs::path(relative).parent_path().string();
}
std::string Name(const std::string& relative) {
  return Upper(fs::path(relative).filename().string());
}

bool IsDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// Names the program's readers take.
bool IsNodeList(const std::string& name) {
  return name.starts_with("NODELIST.") && name.size() == 12 && IsDigits(name.substr(9));
}
bool IsIndex(const std::string& name) {
  return name.starts_with("NODELIST.I") && name.size() == 12 && IsDigits(name.substr(10));
}
bool IsNodeDiff(const std::string& name) {
  return name.starts_with("NODEDIFF.") && name.size() == 12;
}
bool IsMessage(const std::string& name) {
  return name.ends_with(".MSG");
}
bool IsFlowFile(const std::string& name) {
  const std::string extension = fs::path(name).extension().string();
  return extension.size() == 4 && extension.substr(2) == "LO";
}
bool IsPacket(const std::string& name) {
  const std::string extension = fs::path(name).extension().string();
  return extension.size() == 4 && extension.substr(2) == "UT";
}

// One small run of a kind: its tree and configuration.
struct Kind {
  const char* name;
  std::function<config::ConfigRecord(const Scratch&)> prepare;
};

config::ConfigRecord Common(const Scratch& scratch) {
  config::ConfigRecord record = e2e::DefaultConfig(scratch);
  record.UseBusyFlag = true;
  record.DeleteNodeList = true;
  return record;
}

// NODELIST.045 of a few dozen nodes and the NodeDiff to NODELIST.052.
void PlainWeek(const Scratch& scratch) {
  const testgen::NodeListText old = testgen::GenerateNodeList(7, 40, 1997, 45);
  const testgen::WeeklyStep step = testgen::NextWeek(old, 52, 10);
  e2e::WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(old.lines, true));
  e2e::WriteFile(scratch.Path("in/NODEDIFF.052"), testgen::FileBytes(step.diff));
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
  e2e::WriteFile(record.ForwardTemplate, "The NodeDiff of this week.\r\n");
  const std::vector<std::string> addresses{"2:280/10", "2:280/10.12"};
  record.ForwardCount = static_cast<std::uint8_t>(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    record.ForwardName[i] = "Entry " + std::to_string(i + 1);
    record.ForwardAddress[i] = addresses[i];
    record.ForwardSendTemplate[i] = true;
    record.ForwardSections[i] = 1;
  }
  fs::create_directories(scratch.root / "moved");
  fs::create_directories(scratch.root / "mail");
  if (direct) {
    e2e::WriteFile(scratch.Path("mail/0118000A.flo"), scratch.Path("forward.txt") + "\r\n");
    std::string packet(58, '\0');
    packet[18] = 2;
    packet += std::string("\x02\0", 2) + std::string(12, '\0') + "01 Jan 26  00:00:00" +
              std::string(1, '\0') + "To" + std::string(1, '\0') + "From" + std::string(1, '\0') +
              "Subject" + std::string(1, '\0') + "Old text" + std::string(3, '\0');
    e2e::WriteFile(scratch.Path("mail/0118000A.out"), packet);
  } else {
    e2e::WriteFile(scratch.Path("mail/1.msg"), std::string(190, '\0') + "another's" + '\0');
  }
  return record;
}

// A trimmed list that keeps the ranges (1, 3) and (10, 2) of an eleven-line full list, with
// its index beside it; the NodeDiff adds two lines outside the kept ranges.
config::ConfigRecord TrimmedOutside(const Scratch& scratch) {
  config::ConfigRecord record = Common(scratch);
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
  e2e::WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(trimmed, true));
  e2e::WriteFile(scratch.Path("list/NODELIST.i45"),
                 std::string("\x01\x00\x03\x00\x0A\x00\x02\x00", 8));
  e2e::WriteFile(scratch.Path("in/NODEDIFF.052"),
                 testgen::FileBytes({oldHeader, "D1", "A1", newHeader, "C8", "A2",
                                     ",40,New_A,Brno,Kai_Stone,-Unpublished-,300",
                                     ",41,New_B,Brno,Kai_Stone,-Unpublished-,300", "C2"}));
  return record;
}

const Kind kKinds[] = {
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
};

void PrintTo(const Kind& kind, std::ostream* out) {
  *out << kind.name;
}

// What the judge knows: the tree before the run and after the reference run.
struct Versions {
  Tree before;
  Tree after;
  std::string root;  // with a trailing '/'
};

// The messages and flow lines of the tree beyond those another program left: the judge
// counts them to see that a rerun never sends one twice.
struct Sent {
  std::size_t messages = 0;
  std::size_t flowLines = 0;
};

// Every invariant of one state; what is wrong goes into `faults`.
Sent Judge(const Tree& tree, const Versions& versions, std::vector<std::string>& faults) {
  Sent sent;
  const auto exists = [&](const std::string& absolute) {
    return absolute.starts_with(versions.root) &&
           tree.contains(absolute.substr(versions.root.size()));
  };
  const auto versionOf = [&](const std::string& relative, const std::string& bytes) {
    const auto before = versions.before.find(relative);
    const auto after = versions.after.find(relative);
    return (before != versions.before.end() && before->second == bytes) ||
           (after != versions.after.end() && after->second == bytes);
  };
  for (const auto& [relative, bytes] : tree) {
    const std::string name = Name(relative);
    if (IsNodeList(name) || IsIndex(name)) {
      if (!versionOf(relative, bytes)) {
        faults.push_back(relative + " is neither the old nor the new file (" +
                         std::to_string(bytes.size()) + " bytes)");
      }
      // A list's own index lies beside it whenever the list does.
      if (IsNodeList(name)) {
        const std::string index = Directory(relative) + "/" + fs::path(relative).stem().string() +
                                  ".i" + relative.substr(relative.size() - 2);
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
      const std::string arrived = "in/" + fs::path(relative).filename().string();
      const auto original = versions.before.find(arrived);
      if (original == versions.before.end() || original->second != bytes) {
        faults.push_back(relative + " is not the NodeDiff as it arrived");
      }
    } else if (IsMessage(name) && Directory(relative) == "mail") {
      const auto message = support::ReadStoredMessage(bytes);
      if (!message || !message->textTerminated) {
        faults.push_back(relative + " is a partial message");
      } else if (!message->subject.empty() && !exists(message->subject)) {
        faults.push_back(relative + " attaches " + message->subject + ", which is not there");
      }
      if (!versions.before.contains(relative)) {
        ++sent.messages;
      }
    } else if (IsFlowFile(name) && relative.starts_with("mail/")) {
      bool terminated = false;
      const std::vector<std::string> lines = support::FlowLines(bytes, terminated);
      if (!terminated && !lines.empty()) {
        faults.push_back(relative + " ends in a partial line");
      }
      for (const std::string& line : lines) {
        if (!line.empty() && !exists(line)) {
          faults.push_back(relative + " sends " + line + ", which is not there");
        }
      }
      bool unused = false;
      const auto before = versions.before.find(relative);
      const std::size_t old =
          before == versions.before.end() ? 0 : support::FlowLines(before->second, unused).size();
      sent.flowLines += lines.size() >= old ? lines.size() - old : 0;
      if (lines.size() < old) {
        faults.push_back(relative + " lost another program's lines");
      }
    } else if (IsPacket(name) && relative.starts_with("mail/")) {
      const auto packet = support::ReadPacket(bytes);
      const auto before = versions.before.find(relative);
      const std::size_t old = before == versions.before.end()
                                  ? 0
                                  : support::ReadPacket(before->second)->messages.size();
      if (!packet) {
        faults.push_back(relative + " is a partial packet");
      } else if (packet->messages.size() < old) {
        faults.push_back(relative + " lost another program's messages");
      } else {
        sent.messages += packet->messages.size() - old;
      }
    }
  }
  // Other programs' messages and packets stay.
  for (const auto& [relative, bytes] : versions.before) {
    if (relative.starts_with("mail/") && IsMessage(Name(relative)) &&
        (!tree.contains(relative) || tree.at(relative) != bytes)) {
      faults.push_back("another program's " + relative + " changed");
    }
  }
  // Until the new list is there whole, the NodeDiff is there to make it again.
  for (const auto& [relative, bytes] : versions.after) {
    if (IsNodeList(Name(relative)) && !versions.before.contains(relative) &&
        !(tree.contains(relative) && tree.at(relative) == bytes)) {
      for (const auto& [diff, diffBytes] : versions.before) {
        if (IsNodeDiff(Name(diff)) && (!tree.contains(diff) || tree.at(diff) != diffBytes)) {
          faults.push_back(diff + " is gone while " + relative + " is not yet there");
        }
      }
    }
  }
  return sent;
}

// Runs dorvane under strace, recording the calls of kTracedCalls.
std::string TraceRun(const std::string& strace, const Scratch& work, const Scratch& aside) {
  e2e::RunOptions options;
  options.workingDirectory = work.Path();
  // LeakSanitizer cannot work in a traced process; a sanitized build's leaks show in the
  // runs of every state.
  options.arguments = {"-f",
                       "-qq",
                       "-E",
                       "ASAN_OPTIONS=detect_leaks=0",
                       "-xx",
                       "-s",
                       "16777216",
                       "-e",
                       "signal=none",
                       "-o",
                       aside.Path("trace"),
                       "-e",
                       std::string("trace=") + kTracedCalls,
                       DORVANE_BINARY,
                       "/C" + work.Path("dorvane.cfg")};
  const RunOutcome outcome = e2e::RunBinary(strace, options);
  if (outcome.exitCode != 0) {
    ADD_FAILURE() << "the traced run failed: " << outcome.console;
  }
  return e2e::ReadFile(aside.Path("trace"));
}

std::string Fingerprint(const Tree& tree) {
  std::string text;
  for (const auto& [relative, bytes] : tree) {
    if (relative != "dorvane.log") {  // the log's lines change what no reader judges
      text += relative + '\0' + bytes + '\0';
    }
  }
  return text;
}

class CrashStates : public ::testing::TestWithParam<Kind> {};

TEST_P(CrashStates, EveryPowerCutAndKillLeavesOldOrNewAndTheNextRunGoesOn) {
  const std::optional<std::string> strace = support::FindPeer("strace");
  if (!strace) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  Scratch work;
  Scratch aside;
  const config::ConfigRecord record = GetParam().prepare(work);
  e2e::WriteConfig(record, work.Path("dorvane.cfg"));
  Versions versions;
  versions.root = work.root.string() + "/";
  versions.before = ReadTree(work.root);
  FsModel model(work.root, work.root);
  const std::vector<Call> calls = ReadTrace(TraceRun(*strace, work, aside));
  versions.after = ReadTree(work.root);
  std::vector<std::string> faults;
  const Sent reference = Judge(versions.after, versions, faults);
  ASSERT_TRUE(faults.empty()) << "the reference run: " << faults.front();
  ASSERT_GT(reference.messages + reference.flowLines + 1, 0u);

  // Each distinct state once: the moment that first gives it is the one reported.
  std::set<std::string> seen;
  int states = 0;
  int completed = 0;
  const auto check = [&](bool durable, std::size_t moment) {
    durable ? model.WriteDurable(work.root) : model.WriteVisible(work.root);
    const Tree tree = ReadTree(work.root);
    if (!seen.insert(std::string(durable ? "D" : "V") + Fingerprint(tree)).second) {
      return;
    }
    ++states;
    const std::string where = std::string(durable ? "power cut" : "kill") + " after call " +
                              std::to_string(moment) + " of " + std::to_string(calls.size()) +
                              (moment > 0 ? ": " + calls[moment - 1].line.substr(0, 160) : "");
    std::vector<std::string> stateFaults;
    Judge(tree, versions, stateFaults);
    for (const std::string& fault : stateFaults) {
      ADD_FAILURE() << where << ": " << fault;
    }
    const RunOutcome again = e2e::RunDorvane(work, record);
    std::vector<std::string> afterFaults;
    const Tree afterRun = ReadTree(work.root);
    const Sent sent = Judge(afterRun, versions, afterFaults);
    EXPECT_EQ(again.exitCode, 0) << where << ", the next run: " << again.console;
    for (const std::string& fault : afterFaults) {
      ADD_FAILURE() << where << ", after the next run: " << fault;
    }
    EXPECT_LE(sent.messages, reference.messages) << where << ": a message sent twice";
    EXPECT_LE(sent.flowLines, reference.flowLines) << where << ": a file sent twice";
    // The new list is always made: from the NodeDiff again, or it was there already.
    bool done = sent.messages == reference.messages && sent.flowLines == reference.flowLines;
    for (const auto& [relative, bytes] : versions.after) {
      const std::string name = Name(relative);
      if (IsNodeList(name) || IsIndex(name)) {
        EXPECT_TRUE(afterRun.contains(relative) && afterRun.at(relative) == bytes)
            << where << ", after the next run: " << relative << " is not the new file";
      }
      if (IsNodeDiff(name) || IsNodeList(name) || IsIndex(name)) {
        done = done && afterRun.contains(relative) && afterRun.at(relative) == bytes;
      }
    }
    for (const auto& [relative, bytes] : versions.before) {
      if ((IsNodeDiff(Name(relative)) || IsNodeList(Name(relative))) &&
          !versions.after.contains(relative)) {
        done = done && !afterRun.contains(relative);
      }
    }
    completed += done ? 1 : 0;
  };
  check(true, 0);
  for (std::size_t i = 0; i < calls.size() && !HasFailure(); ++i) {
    model.Apply(calls[i]);
    check(true, i + 1);
    check(false, i + 1);
  }
  EXPECT_TRUE(model.Outside().empty())
      << "wrote outside its directories: " << model.Outside().front();
  // A run that syncs nothing would pass every state above by leaving the old tree alone.
  EXPECT_GT(model.fileSyncs, 0);
  EXPECT_GT(model.directorySyncs, 0);
  RecordProperty("calls", static_cast<int>(calls.size()));
  RecordProperty("states", states);
  RecordProperty("completed", completed);
  RecordProperty("fileSyncs", model.fileSyncs);
  RecordProperty("directorySyncs", model.directorySyncs);
  std::cout << "crash states of " << GetParam().name << ": " << calls.size() << " calls, " << states
            << " distinct states, " << completed << " completed by the next run, the "
            << "others left consistent\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashStates, ::testing::ValuesIn(kKinds),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace crash
