// SPDX-License-Identifier: GPL-2.0-or-later
#include "forward/busy.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/flagfile.h"
#include "platform/identity.h"
#include "platform/iocodes.h"
#include "platform/noreplace.h"  // kIoFileExists
#include "platform/paths.h"
#include "platform/search.h"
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

// What a flag's line says of its maker.
struct FlagMaker {
  bool ours = false;                         // this program made it
  std::optional<platform::FlagOwner> owner;  // the process, when the line names one
};

// The line is the product's name, its version and the owner: "Dorvane 1.02ba/2 4711 node".
FlagMaker MakerOf(const std::string& name) {
  FlagMaker maker;
  std::optional<std::string> text = platform::ReadFlagFile(name);
  if (!text || !text->starts_with(kProductName)) {
    return maker;
  }
  maker.ours = true;
  std::string_view line = *text;
  if (line.ends_with("\r\n")) {
    line.remove_suffix(2);
  }
  const std::size_t blank = line.find(' ', kProductName.size());
  if (blank != std::string_view::npos) {
    maker.owner = platform::ParseOwner(line.substr(blank + 1));
  }
  return maker;
}

// A flag this program made for a process of this host that no longer runs: nobody holds it.
bool IsLeftBehind(const FlagMaker& maker) {
  return maker.ours && maker.owner && platform::OwnerIsGone(*maker.owner);
}

// The flag's one line names who holds it, and the flag appears only with it (flagfile.h): an
// empty flag that a killed run left would look like the mailer's and lock the destination for
// hours. Answers kIoAccessDenied when a flag of that name exists, as an exclusive creation does.
int CreateFlag(const std::string& name, std::string_view productId) {
  const std::string line = std::string(productId) + " " + platform::OwnerText() + "\r\n";
  const int created = platform::CreateFlagFile(name, line, kFlagSuffix);
  return created == platform::kIoFileExists ? platform::kIoAccessDenied : created;
}

}  // namespace

int TakeBusyFlag(const std::string& name, std::string_view productId,
                 std::chrono::milliseconds wait, BusyFlag& flag) {
  flag.name = name;
  flag.held = false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool tookOver = false;
  for (;;) {
    const int created = CreateFlag(flag.name, productId);
    if (created == platform::kIoOk) {
      flag.held = true;
      return created;
    }
    // A flag that is not there is not what refused the creation: the directory did.
    if (created != platform::kIoAccessDenied || !platform::IsRegularFile(flag.name)) {
      return created;
    }
    if (!tookOver && (IsStale(flag.name) || IsLeftBehind(MakerOf(flag.name)))) {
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

std::vector<std::string> EraseLeftBehindBusyFlags(const std::string& directory,
                                                  const std::vector<std::string>& ownerless,
                                                  platform::Removals& removals) {
  std::vector<std::string> erased;
  for (const platform::FoundFile& found : platform::FindFiles(directory + "*.bsy")) {
    const std::string path = directory + found.name;
    const FlagMaker maker = MakerOf(path);
    const bool owed = !maker.owner &&
                      std::any_of(ownerless.begin(), ownerless.end(), [&](const std::string& flag) {
                        return platform::EqualIgnoringCase(flag, path);
                      });
    if ((IsLeftBehind(maker) || (maker.ours && owed)) &&
        platform::EraseNoted(removals, path) == platform::kIoOk) {
      erased.push_back(path);
    }
  }
  return erased;
}

BusyFlag::~BusyFlag() {
  (void)ReleaseBusyFlag(*this);
}

int ReleaseBusyFlag(BusyFlag& flag) {
  if (!flag.held) {
    return platform::kIoOk;
  }
  flag.held = false;
  platform::Removals removals;
  const int erased = platform::EraseNoted(removals, flag.name);
  return erased != platform::kIoOk ? erased : platform::SyncRemovals(removals);
}

}  // namespace forward
