// SPDX-License-Identifier: GPL-2.0-or-later
// Faults at every place the run writes, through the built dorvane: the directory of the new
// list (with its outside or inside index), of the moved NodeDiff, of the messages, of the flow
// file and packet, and of the log lies on a small tmpfs that is full, with every budget of free
// space from none to enough in steps of a page, or read-only. After each run every file is
// compared byte for byte with the copy taken before, or with what a whole run makes of it;
// nothing a reader takes is partial and no temporary file stays; the run stops with a clear
// message or completes. Then the fault goes and a normal run completes the work.
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "kinds.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 4096;

struct FaultPlace {
  const char* kind;
  const char* directory;  // relative to the scratch root
  // Where the fault shows: a line the failing run must show at some budget of the sweep, and
  // the line of the read-only run; empty when that run completes (a log that cannot grow).
  const char* fullLine;
  const char* readOnlyLine;
};

// A NodeList directory that takes no new file is refused before anything is read.
constexpr const char* kListPathRefused = "Error in NodeList path. Check your configuration file.";

void PrintTo(const FaultPlace& place, std::ostream* out) {
  *out << place.kind << " in " << place.directory;
}

// A list small enough for its buffer (with an inside index, the index lines too) is written out
// when it is closed, so which close reports the full disk is the engine's affair.
const FaultPlace kPlaces[] = {
    {"PlainApplication", "list", "Disk write error. On: ", kListPathRefused},
    {"TrimmedWithOutsideIndex", "list", "Error writing index file.", kListPathRefused},
    {"TrimmedWithInsideIndex", "list", "Disk write error. On: ", kListPathRefused},
    {"Move", "moved", "Not enough disk space to move NodeDiff.",
     "Error in MoveTo path. Check your configuration file."},
    {"ForwardAsMsg", "mail", "Error writing message.", "Error writing message."},
    {"ForwardToOutbound", "mail", "Error writing message.", "Error writing message."},
    {"PlainApplication", "logs", "", "Can't open log file."},
};

// The record of the place's kind, its log moved into logs/ when that is the place.
config::ConfigRecord Prepare(const Scratch& scratch, const FaultPlace& place) {
  config::ConfigRecord record = KindNamed(place.kind).prepare(scratch);
  if (std::string(place.directory) == "logs") {
    fs::create_directories(scratch.root / "logs");
    record.LogFile = scratch.Path("logs/dorvane.log");
  }
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  return record;
}

// What a whole run of the place's kind makes, on an ordinary directory.
Versions Reference(const FaultPlace& place) {
  Scratch scratch;
  const config::ConfigRecord record = Prepare(scratch, place);
  Versions versions;
  versions.root = scratch.root.string() + "/";
  versions.before = ReadTree(scratch.root);
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
  versions.after = ReadTree(scratch.root);
  return versions;
}

// The reference moved to `scratch`, whose tree before the run is `before`: messages and flow
// files name files by their paths, and every scratch root has the same length, so the bytes of
// one tree become those of the other by replacing the root.
Versions Rebased(const Versions& reference, const Scratch& scratch, Tree before) {
  Versions versions;
  versions.root = scratch.root.string() + "/";
  versions.before = std::move(before);
  for (auto [relative, bytes] : reference.after) {
    for (std::size_t at = 0; (at = bytes.find(reference.root, at)) != std::string::npos;) {
      bytes.replace(at, reference.root.size(), versions.root);
      at += versions.root.size();
    }
    versions.after[relative] = bytes;
  }
  return versions;
}

// Leaves `free` bytes on the file system of `directory` by a file of zeros beside the others.
void LeaveFree(const fs::path& directory, std::size_t free) {
  struct statvfs info {};
  ASSERT_EQ(statvfs(directory.c_str(), &info), 0);
  const std::size_t available = info.f_bavail * info.f_frsize;
  ASSERT_GE(available, free);
  std::ofstream filler(directory / "filler", std::ios::binary);
  const std::string block(kPage, '\0');
  for (std::size_t left = available - free; left > 0;) {
    const std::size_t part = std::min(left, block.size());
    filler.write(block.data(), static_cast<std::streamsize>(part));
    left -= part;
  }
}

// The tree after a run that a fault may have stopped: every file is as it was, or as a whole
// run leaves it (the log and the flag directory aside); the invariants hold; the faulty
// directory holds nothing new but what a whole run puts there.
void ExpectNothingLost(const Scratch& scratch, const Versions& versions, const FaultPlace& place,
                       const std::string& what) {
  Tree tree = ReadTree(scratch.root);
  const std::string faulty = std::string(place.directory) + "/";
  tree.erase(faulty + "filler");
  std::vector<std::string> faults;
  Judge(tree, versions, faults);
  for (const auto& [relative, bytes] : tree) {
    if (relative.starts_with("flags/") || Name(relative) == "DORVANE.LOG" ||
        relative == "dorvane.cfg") {
      continue;
    }
    const auto before = versions.before.find(relative);
    const auto after = versions.after.find(relative);
    const bool old = before != versions.before.end() && before->second == bytes;
    const bool made =
        after != versions.after.end() && (after->second == bytes || relative.starts_with("mail/"));
    if (!old && !made) {
      faults.push_back(relative + " is neither as it was nor as a whole run makes it");
    }
  }
  for (const auto& [relative, bytes] : versions.before) {
    if (!tree.contains(relative) && versions.after.contains(relative)) {
      faults.push_back(relative + " is gone");
    }
  }
  for (const std::string& fault : faults) {
    ADD_FAILURE() << what << ": " << fault;
  }
}

// Once the fault is gone, a normal run ends well and the new list is in place.
void ExpectTheNextRunCompletes(const Scratch& scratch, const config::ConfigRecord& record,
                               const Versions& versions, const FaultPlace& place,
                               const std::string& what) {
  const RunOutcome again = RunDorvane(scratch, record);
  EXPECT_EQ(again.exitCode, 0) << what << ", the next run: " << again.console;
  for (const auto& [relative, bytes] : versions.after) {
    if (IsNodeList(Name(relative)) || IsIndex(Name(relative))) {
      EXPECT_EQ(ReadFile(scratch.root / relative), bytes) << what << ", the next run: " << relative;
    }
  }
  std::vector<std::string> faults;
  Tree tree = ReadTree(scratch.root);
  tree.erase(std::string(place.directory) + "/filler");
  Judge(tree, versions, faults);
  for (const std::string& fault : faults) {
    ADD_FAILURE() << what << ", the next run: " << fault;
  }
}

class Faults : public ::testing::TestWithParam<FaultPlace> {};

TEST_P(Faults, FullDiskAtEveryBudgetLosesNothingAndTheNextRunCompletes) {
  const FaultPlace& place = GetParam();
  const Versions reference = Reference(place);
  std::size_t needed = 0;
  for (const auto& [relative, bytes] : reference.after) {
    if (relative.starts_with(std::string(place.directory) + "/")) {
      needed += (bytes.size() + kPage - 1) / kPage * kPage + kPage;
    }
  }
  std::set<std::string> stops;
  int runs = 0;
  bool completed = false;
  for (std::size_t free = 0; !completed && free <= 2 * needed + 4 * kPage; free += kPage) {
    const std::string what =
        std::string(place.directory) + " full with " + std::to_string(free / kPage) + " pages free";
    Scratch scratch;
    const SmallTmpfs disk(scratch.root / place.directory, "1m");
    if (!disk.mounted) {
      GTEST_SKIP() << disk.whyNot;
    }
    const config::ConfigRecord record = Prepare(scratch, place);
    LeaveFree(disk.path, free);
    Tree before = ReadTree(scratch.root);
    before.erase(std::string(place.directory) + "/filler");
    const Versions versions = Rebased(reference, scratch, before);
    const RunOutcome outcome = RunDorvane(scratch, record);
    ++runs;
    completed = outcome.exitCode == 0;
    if (!completed) {
      bool clear = false;
      for (const std::string& line : outcome.consoleLines) {
        if (const std::size_t at = line.find("? FATAL ERROR: "); at != std::string::npos) {
          stops.insert(line.substr(at + 15));
          clear = true;
        }
      }
      EXPECT_TRUE(clear) << what << ": a stop without a message: " << outcome.console;
    }
    ExpectNothingLost(scratch, versions, place, what);
    fs::remove(disk.path / "filler");
    ExpectTheNextRunCompletes(scratch, record, versions, place, what);
    if (HasFailure()) {
      break;
    }
  }
  EXPECT_TRUE(completed) << "no budget was enough";
  if (*place.fullLine != '\0') {
    bool seen = false;
    for (const std::string& stop : stops) {
      seen = seen || stop.find(place.fullLine) != std::string::npos;
    }
    EXPECT_TRUE(seen) << "the sweep never stopped at " << place.fullLine;
  }
  std::string stopped;
  for (const std::string& stop : stops) {
    stopped += (stopped.empty() ? "" : "; ") + stop;
  }
  RecordProperty("cases", runs);
  RecordProperty("stops", stopped);
  std::cout << "full " << place.directory << " (" << place.kind << "): " << runs
            << " budgets, stops: " << stopped << "\n";
}

TEST_P(Faults, ReadOnlyDirectoryChangesNothingAndTheNextRunCompletes) {
  const FaultPlace& place = GetParam();
  const Versions reference = Reference(place);
  Scratch scratch;
  const SmallTmpfs disk(scratch.root / place.directory, "1m");
  if (!disk.mounted) {
    GTEST_SKIP() << disk.whyNot;
  }
  const config::ConfigRecord record = Prepare(scratch, place);
  const Versions versions = Rebased(reference, scratch, ReadTree(scratch.root));
  ASSERT_TRUE(disk.RemountReadOnly());
  const std::string what = std::string(place.directory) + " read-only";
  const RunOutcome outcome = RunDorvane(scratch, record);
  EXPECT_NE(outcome.exitCode, 0) << outcome.console;
  EXPECT_NE(outcome.console.find(std::string("? FATAL ERROR: ") + place.readOnlyLine),
            std::string::npos)
      << outcome.console;
  ExpectNothingLost(scratch, versions, place, what);
  ASSERT_TRUE(disk.RemountWritable());
  ExpectTheNextRunCompletes(scratch, record, versions, place, what);
  RecordProperty("cases", 1);
  RecordProperty("stops", place.readOnlyLine);
}

INSTANTIATE_TEST_SUITE_P(Places, Faults, ::testing::ValuesIn(kPlaces), [](const auto& entry) {
  return std::string(entry.param.kind) + "_" + entry.param.directory;
});

}  // namespace
}  // namespace e2e
