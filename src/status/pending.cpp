// SPDX-License-Identifier: GPL-2.0-or-later
#include "status/pending.h"

#include "state/pending.h"

namespace status {
namespace {

// The files of the write the killed run had begun: it may or may not have reached the disk,
// unless its entry was served already.
std::string WriteLine(const state::PendingWork& work) {
  const state::PendingWrite& write = *work.writing;
  std::string files = write.message;
  for (const std::string& file : {write.flowFile, write.packet}) {
    if (!file.empty()) {
      files += (files.empty() ? "" : ", ") + file;
    }
  }
  return "entry " + std::to_string(write.entry) +
         (state::WriteServed(work) ? " was written: " : " was being written: ") + files;
}

}  // namespace

std::optional<PendingSummary> ReadPendingSummary(const std::string& flagPath) {
  const state::PendingRecord record = state::ReadPendingRecord(flagPath);
  if (record.state == state::PendingRecord::State::kNone) {
    return std::nullopt;
  }
  PendingSummary summary{state::PendingRecordPath(flagPath), {}};
  if (record.state == state::PendingRecord::State::kUnreadable) {
    summary.lines.push_back("cannot be read: " + record.problem);
    return summary;
  }
  summary.lines.push_back(state::DescribePendingWork(record.work));
  if (record.work.writing) {
    summary.lines.push_back(WriteLine(record.work));
  }
  return summary;
}

}  // namespace status
