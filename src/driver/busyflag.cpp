#include "driver/busyflag.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "report/checkio.h"
#include "report/report.h"
#include "report/stop.h"
#include "state/run.h"

namespace driver {
namespace {

constexpr std::string_view kRefusal = "Other copy of Dorvane working now. Program aborted.";
// Exit code 255 tells the caller's event that the run was refused, not that it failed.
constexpr int kRefusedExitCode = 255;

std::string BusyFlagName(const state::Run& run) {
  return run.config.FlagPath + "dorvane.bsy";
}

// A flag whose time stamp lies in the future (the clock was set back) counts as fresh.
bool IsStale(std::uint32_t flagTime, const platform::DateTime& now) {
  return HourCount(platform::UnpackDosTime(flagTime)) + kStaleHours <= HourCount(now);
}

[[noreturn]] void RefuseRun(state::Run& run) {
  platform::ConsoleMessage(kRefusal);
  report::LogLine(run.log, report::kMarkWarning, kRefusal);
  report::StopRun(kRefusedExitCode);
}

// A copy that finds a stale flag deletes it. When the deletion finds no file, a copy started
// beside this one has just cleared it; the exclusive creation then decides which one runs.
void ClearStaleFlag(state::Run& run, const std::string& name) {
  const int result = platform::Erase(name);
  if (result == platform::kIoFileNotFound) {
    return;
  }
  report::CheckIo(run.log, result, "Clear busy flag.");
  report::Warning(run.log, "Seems like Dorvane on other line hang. Busy flag cleared.");
}

// The creation is exclusive: of two copies that passed the check in the same instant, the
// one whose creation finds the flag already there is refused like any copy beside a fresh one.
void CreateBusyFlag(state::Run& run, const std::string& name) {
  platform::File flag;
  const int result = platform::CreateExclusive(flag, name);
  if (result == platform::kIoAccessDenied && platform::IsRegularFile(name)) {
    RefuseRun(run);
  }
  report::CheckIo(run.log, result, "Create busy flag.");
  run.busyFlagCreated = true;
  (void)platform::Close(flag);
}

}  // namespace

std::int32_t HourCount(const platform::DateTime& time) {
  // Every month counts as 31 days: 744 = 31 * 24 hours a month, 8,928 = 12 * 744 a year.
  return static_cast<std::int32_t>(time.year) * 8928 + (time.month - 1) * 744 +
         (time.day - 1) * 24 + time.hour;
}

void CheckBusyFlag(state::Run& run) {
  if (!run.config.UseBusyFlag) {
    return;
  }
  const std::string name = BusyFlagName(run);
  std::uint32_t flagTime = 0;
  if (platform::GetFileTime(name, flagTime) == platform::kIoOk) {
    if (!IsStale(flagTime, platform::Now())) {
      RefuseRun(run);
    }
    ClearStaleFlag(run, name);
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
