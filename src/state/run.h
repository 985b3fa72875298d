// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The state of one run: the configuration, the run-wide values, the per-pass values of the
// pipeline and its three files. One instance, owned by main, passed to every operation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/record.h"
#include "report/report.h"
#include "state/pending.h"
#include "state/ranges.h"
#include "text/textfile.h"

namespace state {

// With LogChanges, the log shows at most this many lines of single changes in a run, over all
// its applications, and then how many more there were.
inline constexpr std::size_t kChangeDetailsPerRun = 100;

struct Run {
  config::ConfigRecord config;

  // Run-wide values.
  std::string programDirectory;     // ends in '/'
  std::uint8_t currentSection = 0;  // from 1
  std::string sectionListName;
  std::string sectionDiffName;
  bool nodeListUpdated = false;
  // Names of the section's NodeDiff files present before its first pass, whole and in the
  // order of the search; they arrived from outside and are never taken for unpacked copies.
  std::vector<std::string> preexistingDiffs;
  bool diffUnpacked = false;
  // The packed files unpacked since their copies were last deleted: each is unpacked once. The
  // copies each gave, as (packed file, copy), tell why a packed file did not apply.
  std::vector<std::string> unpackedArchives;
  std::vector<std::pair<std::string, std::string>> unpackedMembers;
  // With ImportFullLists, for the section: whether a full NodeList arriving in NodeDiffPath is
  // taken (not when NodeDiffPath is NodeListPath itself, where every list is already seen).
  bool importsFullLists = false;
  // For the whole run: the NodeDiff files applied (and the full lists imported), and with
  // PairByHeader those the log has said were not applied, each said once.
  std::vector<std::string> appliedDiffs;
  std::vector<std::string> reportedDiffs;
  // Arrived full NodeLists whose CRC did not match: not tried again in this run.
  std::vector<std::string> rejectedFullLists;
  // With LogChanges: how many more lines of single changes the log may show in this run.
  std::size_t changeDetailsLeft = kChangeDetailsPerRun;

  // Per-pass values.
  std::string currentExtension;
  std::uint16_t currentYear = 0;
  std::uint16_t currentDayNumber = 0;
  bool trimmedList = false;
  // The line of the current list that a NodeDiff's first line must equal (set by pairing).
  std::string currentListLine;
  std::string nextExtension;
  std::string packedExtension;
  std::uint32_t nodeDiffTime = 0;
  std::uint16_t crcAccumulator = 0;
  RangeTables ranges;

  // The three pipeline files. The new NodeList is written under a temporary name and renamed
  // to newNodeListName only once it is complete and on disk.
  text::TextFile nodeListFile;
  text::TextFile nodeDiffFile;
  text::TextFile newNodeListFile;
  std::string newNodeListName;
  // Set by the turnover when discovery would refuse the new list as the section's current one:
  // it was kept under a name no search takes, nothing old was erased, and the section stops.
  bool newListRejected = false;

  // What the pass owes for its NodeDiff once it was taken, and the compile owed for the lists
  // made since the last compile that succeeded (pending.h), and whether its record exists in
  // FlagPath. With pendingBlocked the run keeps no record: FlagPath holds one that is not this
  // run's to replace, one that cannot be read and could not be set aside for the sysop, or one
  // of a copy that still runs on this host.
  PendingWork pending;
  bool pendingRecorded = false;
  bool pendingBlocked = false;
  // A move could not take a file out of NodeDiffPath: its record keeps the move and the forward
  // for the next run, and no further pass starts in this run.
  bool disposalHeld = false;

  // The log and the warning flag (report.h), and what the exit procedure must release.
  report::Log log;
  bool busyFlagCreated = false;
  // Past the busy-flag check: no other copy is working, so the freeze semaphore is this run's
  // to delete. A run stopped before (refused, or failing on its configuration or log) leaves a
  // working copy's freeze alone.
  bool guardPassed = false;
  bool exitProcedureDone = false;
};

}  // namespace state
