// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/busyflag.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/flagfile.h"
#include "platform/identity.h"
#include "platform/iocodes.h"
#include "platform/lock.h"
#include "platform/noreplace.h"  // kIoFileExists
#include "platform/removals.h"
#include "report/checkio.h"
#include "report/exitcodes.h"
#include "report/report.h"
#include "report/stop.h"
#include "state/run.h"

namespace driver {
namespace {

constexpr std::string_view kRefusal = "Other copy of Dorvane working now. Program aborted.";
constexpr std::string_view kCleared = "Seems like Dorvane on other line hang. Busy flag cleared.";
// The flag's temporary name while it is written: NAME.4711.dorvane-flag.
constexpr std::string_view kFlagSuffix = ".dorvane-flag";

std::string BusyFlagName(const state::Run& run) {
  return run.config.FlagPath + std::string(kBusyFlagName);
}

// A flag whose time stamp lies in the future (the clock was set back) counts as fresh.
bool IsStale(std::uint32_t flagTime, const platform::DateTime& now) {
  return HourCount(platform::UnpackDosTime(flagTime)) + kStaleHours <= HourCount(now);
}

std::optional<platform::FlagOwner> ReadOwner(const std::string& name) {
  const std::optional<std::string> text = platform::ReadFlagFile(name);
  return text ? platform::ParseOwner(*text) : std::nullopt;
}

[[noreturn]] void RefuseRun(state::Run& run) {
  platform::ConsoleMessage(kRefusal);
  report::LogLine(run.log, report::kMarkWarning, kRefusal);
  // Its own exit code tells the caller's event that the run was refused, not that it failed.
  report::StopRun(report::kExitOtherCopy);
}

// False when the flag had gone already: its owner ended at that moment and deleted it.
bool ClearStaleFlag(state::Run& run, const std::string& name) {
  const int result = platform::Erase(name);
  if (result == platform::kIoFileNotFound) {
    return false;
  }
  report::CheckIo(run.log, result, "Clear busy flag.");
  report::Warning(run.log, kCleared);
  return true;
}

// The flag appears with its line or not at all (flagfile.h), so a copy killed at any moment
// leaves no flag or one that names it. The naming is exclusive as well, so a copy of an older
// release that takes no lock is still refused when it made the flag first.
void CreateBusyFlag(state::Run& run, const std::string& name) {
  const int result = platform::CreateFlagFile(name, OwnerLine(), kFlagSuffix);
  if (result == platform::kIoFileExists) {
    RefuseRun(run);
  }
  report::CheckIo(run.log, result, "Create busy flag.");
  run.busyFlagCreated = true;
}

}  // namespace

std::int32_t HourCount(const platform::DateTime& time) {
  // Every month counts as 31 days: 744 = 31 * 24 hours a month, 8,928 = 12 * 744 a year.
  return static_cast<std::int32_t>(time.year) * 8928 + (time.month - 1) * 744 +
         (time.day - 1) * 24 + time.hour;
}

std::string OwnerLine() {
  return platform::OwnerText() + "\n";
}

void CheckBusyFlag(state::Run& run) {
  if (!run.config.UseBusyFlag) {
    return;
  }
  // The lock is released when its File closes, also when a stop unwinds past it.
  platform::File lock;
  report::CheckIo(run.log,
                  platform::LockExclusive(lock, run.config.FlagPath + std::string(kBusyLockName)),
                  "Create busy flag.");
  const std::string name = BusyFlagName(run);
  std::uint32_t flagTime = 0;
  if (platform::GetFileTime(name, flagTime) == platform::kIoOk) {
    const std::optional<platform::FlagOwner> owner = ReadOwner(name);
    if (owner && platform::OwnerIsGone(*owner)) {
      if (ClearStaleFlag(run, name)) {
        report::LogLine(run.log, report::kMarkContinuation,
                        "Its owner, process " + std::to_string(owner->processId) + " on " +
                            owner->host + ", no longer runs.");
      }
    } else if (IsStale(flagTime, platform::Now())) {
      ClearStaleFlag(run, name);
    } else {
      RefuseRun(run);
    }
  }
  CreateBusyFlag(run, name);
}

void ReleaseBusyFlag(state::Run& run) {
  if (!run.busyFlagCreated) {
    return;
  }
  // Errors are ignored: the run is ending and a flag that is already gone is no harm. The
  // erasure is synced: after a power cut a flag that came back would name a process id that
  // the restarted system may have given to another program, and keep the next runs out for
  // hours.
  platform::Removals removals;
  if (platform::EraseNoted(removals, BusyFlagName(run)) == platform::kIoOk) {
    (void)platform::SyncRemovals(removals);
  }
  run.busyFlagCreated = false;
}

}  // namespace driver
