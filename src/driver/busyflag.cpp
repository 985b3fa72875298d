// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/busyflag.h"

#include <charconv>
#include <cstdint>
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
// A flag's line is short; more than this is not a line this program wrote.
constexpr std::size_t kLongestOwnerLine = 300;

std::string BusyFlagName(const state::Run& run) {
  return run.config.FlagPath + std::string(kBusyFlagName);
}

// A flag whose time stamp lies in the future (the clock was set back) counts as fresh.
bool IsStale(std::uint32_t flagTime, const platform::DateTime& now) {
  return HourCount(platform::UnpackDosTime(flagTime)) + kStaleHours <= HourCount(now);
}

std::optional<FlagOwner> ReadOwner(const std::string& name) {
  platform::File flag;
  if (platform::OpenRead(flag, name) != platform::kIoOk) {
    return std::nullopt;
  }
  std::string content;
  const int read = platform::ReadWhole(flag, content, kLongestOwnerLine);
  (void)platform::Close(flag);
  if (read != platform::kIoOk || content.size() > kLongestOwnerLine) {
    return std::nullopt;
  }
  return ParseOwner(content);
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
  return std::to_string(platform::ProcessId()) + " " + platform::HostName() + "\n";
}

std::optional<FlagOwner> ParseOwner(std::string_view content) {
  if (content.ends_with('\n')) {
    content.remove_suffix(1);
  }
  const std::size_t blank = content.find(' ');
  if (blank == std::string_view::npos || blank == 0) {
    return std::nullopt;
  }
  FlagOwner owner;
  const char* first = content.data();
  const auto [end, error] = std::from_chars(first, first + blank, owner.processId);
  if (error != std::errc{} || end != first + blank || owner.processId <= 0) {
    return std::nullopt;
  }
  owner.host = std::string(content.substr(blank + 1));
  if (owner.host.empty() ||
      owner.host.find_first_of(std::string_view(" \r\n\0", 4)) != std::string::npos) {
    return std::nullopt;
  }
  return owner;
}

namespace {

// True when the owner is a process of this host that no longer runs, so its flag can go at
// once: it crashed or was killed before its exit procedure deleted the flag. A flag naming this
// very process was left by an earlier run whose id has come round again (a container
// restarted): this run has made no flag yet, so its owner is gone.
bool OwnerIsGone(const FlagOwner& owner) {
  if (owner.host != platform::HostName()) {
    return false;
  }
  return owner.processId == platform::ProcessId() || !platform::ProcessExists(owner.processId);
}

}  // namespace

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
    const std::optional<FlagOwner> owner = ReadOwner(name);
    if (owner && OwnerIsGone(*owner)) {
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
  // Errors are ignored: the run is ending and a flag that is already gone is no harm.
  (void)platform::Erase(BusyFlagName(run));
  run.busyFlagCreated = false;
}

}  // namespace driver
