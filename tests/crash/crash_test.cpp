// SPDX-License-Identifier: GPL-2.0-or-later
// Every state a power cut or a kill could leave, for a small run of each kind: the built
// dorvane runs once under strace, its file-system calls are replayed on the model of
// fsmodel.h, and after every call the tree as it would be found after a power cut (only what
// was synced) and after a kill (what every reader saw) is written out, judged by the
// invariants of kinds.h, and given to dorvane again, which must end normally and leave the
// tree consistent, with the new NodeList in place, nothing the whole run erases left behind and
// each destination's NodeDiff sent once.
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
#include "kinds.h"
#include "support/peers.h"

namespace crash {
namespace {

namespace fs = std::filesystem;
using e2e::Kind;
using e2e::RunOutcome;
using e2e::Scratch;
using e2e::Sent;
using e2e::Tree;
using e2e::Versions;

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

// The busy flags of a tree: the run's own and a destination's.
std::vector<std::string> BusyFlags(const Tree& tree) {
  std::vector<std::string> flags;
  for (const auto& [relative, bytes] : tree) {
    if (e2e::Name(relative).ends_with(".BSY")) {
      flags.push_back(relative);
    }
  }
  return flags;
}

// A power cut once the run has ended takes nothing of what it did away and brings nothing back
// that it erased: its erasures, a destination's busy flag and its own included, are on disk as
// its files are. `settled` is that state, `after` the tree as the run left it; the log, whose
// lines no reader judges, is left out.
void ExpectTheRunSettled(const Tree& settled, const Tree& after) {
  std::set<std::string> names;
  for (const Tree* tree : {&settled, &after}) {
    for (const auto& [relative, bytes] : *tree) {
      names.insert(relative);
    }
  }
  for (const std::string& relative : names) {
    if (relative == "dorvane.log") {
      continue;
    }
    const auto left = settled.find(relative);
    const auto right = after.find(relative);
    if (right == after.end()) {
      ADD_FAILURE() << "a power cut after the run brings back " << relative;
    } else if (left == settled.end()) {
      ADD_FAILURE() << "a power cut after the run takes " << relative;
    } else if (left->second != right->second) {
      ADD_FAILURE() << "a power cut after the run leaves " << relative << " as it was before";
    }
  }
}

// What `dorvane --status` says of the tree, but for the last run, which it reads in the log.
std::vector<std::string> StatusReport(const Scratch& work) {
  e2e::RunOptions options;
  options.arguments = {"--status", "/C" + work.Path("dorvane.cfg")};
  options.workingDirectory = work.Path();
  const RunOutcome report = e2e::RunBinary(DORVANE_BINARY, options);
  std::vector<std::string> lines;
  for (const std::string& line : report.consoleLines) {
    if (!line.starts_with("Last run: ")) {
      lines.push_back(line);
    }
  }
  lines.push_back("exit code " + std::to_string(report.exitCode));
  return lines;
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
  versions.before = e2e::ReadTree(work.root);
  FsModel model(work.root, work.root);
  const std::vector<Call> calls = ReadTrace(TraceRun(*strace, work, aside));
  versions.after = e2e::ReadTree(work.root);
  const std::vector<std::string> statusAfter = StatusReport(work);
  std::vector<std::string> faults;
  const Sent reference = e2e::Judge(versions.after, versions, faults);
  ASSERT_TRUE(faults.empty()) << "the reference run: " << faults.front();
  // A forwarding kind whose run sent nothing would have no message to judge in any state.
  if (std::string(GetParam().name).starts_with("Forward")) {
    ASSERT_GT(reference.messages, 0u);
  }

  // Each distinct state once: the moment that first gives it is the one reported.
  std::set<std::string> seen;
  int states = 0;
  int completed = 0;
  const auto check = [&](bool durable, std::size_t moment) {
    durable ? model.WriteDurable(work.root) : model.WriteVisible(work.root);
    const Tree tree = e2e::ReadTree(work.root);
    if (!seen.insert(std::string(durable ? "D" : "V") + Fingerprint(tree)).second) {
      return;
    }
    ++states;
    const std::string where = std::string(durable ? "power cut" : "kill") + " after call " +
                              std::to_string(moment) + " of " + std::to_string(calls.size()) +
                              (moment > 0 ? ": " + calls[moment - 1].line.substr(0, 160) : "");
    std::vector<std::string> stateFaults;
    e2e::Judge(tree, versions, stateFaults);
    for (const std::string& fault : stateFaults) {
      ADD_FAILURE() << where << ": " << fault;
    }
    const RunOutcome again = e2e::RunDorvane(work, record);
    std::vector<std::string> afterFaults;
    const Tree afterRun = e2e::ReadTree(work.root);
    const Sent sent = e2e::Judge(afterRun, versions, afterFaults);
    EXPECT_EQ(again.exitCode, 0) << where << ", the next run: " << again.console;
    // The mailer would take a destination with a flag left for busy, for hours.
    EXPECT_EQ(BusyFlags(afterRun), std::vector<std::string>{})
        << where << ", after the next run: a busy flag is left";
    for (const std::string& fault : afterFaults) {
      ADD_FAILURE() << where << ", after the next run: " << fault;
    }
    // Each subscriber gets the NodeDiff once: neither twice nor never.
    EXPECT_EQ(sent.messagesTo, reference.messagesTo)
        << where << ", after the next run: the messages of each destination";
    EXPECT_EQ(sent.flowLinesAdded, reference.flowLinesAdded)
        << where << ", after the next run: the files of each flow file";
    // The new list is always made: from the NodeDiff again, or it was there already.
    bool done = sent.messages == reference.messages && sent.flowLines == reference.flowLines;
    for (const auto& [relative, bytes] : versions.after) {
      const std::string name = e2e::Name(relative);
      if (e2e::IsNodeList(name) || e2e::IsIndex(name)) {
        EXPECT_TRUE(afterRun.contains(relative) && afterRun.at(relative) == bytes)
            << where << ", after the next run: " << relative << " is not the new file";
      }
      if (e2e::IsNodeDiff(name) || e2e::IsNodeList(name) || e2e::IsIndex(name)) {
        done = done && afterRun.contains(relative) && afterRun.at(relative) == bytes;
      }
    }
    // What a whole run erases, the old list with its index and the used NodeDiff, is gone after
    // the next run too: no run after it would take such a file for its own to erase.
    for (const auto& [relative, bytes] : versions.before) {
      const std::string name = e2e::Name(relative);
      if ((e2e::IsNodeDiff(name) || e2e::IsNodeList(name) || e2e::IsIndex(name)) &&
          !versions.after.contains(relative)) {
        EXPECT_FALSE(afterRun.contains(relative)) << where << ", after the next run: " << relative
                                                  << " is left, which a whole run erases";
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
  // Only a model that replayed every call stands for the end of the run.
  if (!HasFailure()) {
    model.WriteDurable(work.root);
    ExpectTheRunSettled(e2e::ReadTree(work.root), versions.after);
    EXPECT_EQ(StatusReport(work), statusAfter)
        << "the status report after a power cut that followed the run";
  }
  // A run that syncs nothing would pass every state above by leaving the old tree alone.
  EXPECT_GT(model.fileSyncs, 0);
  EXPECT_GT(model.directorySyncs, 0);
  RecordProperty("calls", static_cast<int>(calls.size()));
  RecordProperty("cases", states);
  RecordProperty("completed", completed);
  RecordProperty("fileSyncs", model.fileSyncs);
  RecordProperty("directorySyncs", model.directorySyncs);
  std::cout << "crash states of " << GetParam().name << ": " << calls.size() << " calls, " << states
            << " distinct states, " << completed << " completed by the next run, the "
            << "others left consistent\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashStates,
                         ::testing::Values(e2e::KindNamed("PlainApplication"),
                                           e2e::KindNamed("TrimmedWithOutsideIndex"),
                                           e2e::KindNamed("Move"), e2e::KindNamed("ForwardAsMsg"),
                                           e2e::KindNamed("ForwardToOutbound")),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace crash
