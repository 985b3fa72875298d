// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/busy.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/flagfile.h"
#include "platform/iocodes.h"
#include "platform/noreplace.h"  // kIoFileExists
#include "platform/signals.h"

namespace forward {
namespace {

constexpr std::chrono::milliseconds kPollPause{250};
// The flag's temporary name while it is written, one no mailer takes:
// 0118000a.bsy.4711.dorvane-flag.
constexpr std::string_view kFlagSuffix = ".dorvane-flag";

bool IsStale(const std::string& name) {
  std::uint32_t written = 0;
  if (platform::GetFileTime(name, written) != platform::kIoOk) {
    return false;
  }
  const std::int64_t age = platform::UnixTimeFromDosTime(platform::PackDosTime(platform::Now())) -
                           platform::UnixTimeFromDosTime(written);
  return age > std::chrono::duration_cast<std::chrono::seconds>(kStaleBusyFlag).count();
}

// The flag's one line names who holds it, and the flag appears only with it (flagfile.h): an
// empty flag that a killed run left would look like the mailer's and lock the destination for
// hours. Answers kIoAccessDenied when a flag of that name exists, as an exclusive creation does.
int CreateFlag(const std::string& name, std::string_view holder) {
  const int created = platform::CreateFlagFile(name, std::string(holder) + "\r\n", kFlagSuffix);
  return created == platform::kIoFileExists ? platform::kIoAccessDenied : created;
}

}  // namespace

int TakeBusyFlag(const std::string& name, std::string_view holder, std::chrono::milliseconds wait,
                 BusyFlag& flag) {
  flag.name = name;
  flag.held = false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool tookOver = false;
  for (;;) {
    const int created = CreateFlag(flag.name, holder);
    if (created == platform::kIoOk) {
      flag.held = true;
      return created;
    }
    // A flag that is not there is not what refused the creation: the directory did.
    if (created != platform::kIoAccessDenied || !platform::IsRegularFile(flag.name)) {
      return created;
    }
    if (!tookOver && IsStale(flag.name)) {
      tookOver = true;
      (void)platform::Erase(flag.name);
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (platform::BreakFlag() || now >= deadline) {
      return platform::kIoAccessDenied;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kPollPause, deadline - now));
  }
}

bool EraseLeftoverBusyFlag(const std::string& name, std::string_view holderPrefix) {
  platform::File file;
  if (platform::OpenRead(file, name) != platform::kIoOk) {
    return false;
  }
  std::string line(holderPrefix.size(), '\0');
  std::size_t got = 0;
  const int read = platform::Read(file, line.data(), line.size(), got);
  (void)platform::Close(file);
  return read == platform::kIoOk && got == line.size() && line == holderPrefix &&
         platform::Erase(name) == platform::kIoOk;
}

BusyFlag::~BusyFlag() {
  ReleaseBusyFlag(*this);
}

void ReleaseBusyFlag(BusyFlag& flag) {
  if (flag.held) {
    (void)platform::Erase(flag.name);
    flag.held = false;
  }
}

}  // namespace forward
