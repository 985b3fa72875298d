#include "platform/staged.h"

#include <unistd.h>

#include <random>
#include <string>

#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/noreplace.h"
#include "platform/paths.h"

namespace platform {

namespace {

constexpr std::string_view kStagingPrefix = ".dorvane-";
constexpr std::string_view kStagingSuffix = ".tmp";
// A name that is taken is tried again with another random part; an exclusive creation that
// fails this often fails for another reason (the directory refuses new files).
constexpr int kStagingAttempts = 8;

std::string RandomPart() {
  static std::mt19937_64 generator{std::random_device{}()};
  return std::to_string(generator() % 1'000'000'000u);
}

int CreateStaged(File& file, std::string_view directory, std::string& staged) {
  int result = kIoOk;
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    staged = std::string(directory) + std::string(kStagingPrefix) + std::to_string(getpid()) + "-" +
             RandomPart() + std::string(kStagingSuffix);
    result = CreateExclusive(file, staged);
    if (result != kIoAccessDenied) {
      break;
    }
  }
  return result;
}

}  // namespace

int StageFile(std::string_view directory, std::string_view bytes, std::string& staged) {
  File file;
  int result = CreateStaged(file, directory, staged);
  if (result != kIoOk) {
    return result;
  }
  result = Write(file, bytes.data(), bytes.size());
  if (result == kIoOk) {
    result = Sync(file);
  }
  const int closed = Close(file);
  if (result == kIoOk) {
    result = closed;
  }
  if (result != kIoOk) {
    DiscardStaged(staged);
  }
  return result;
}

int PublishStaged(const std::string& staged, std::string_view name) {
  int result = RenameNoReplace(staged, name);
  if (result == kIoFileExists) {
    return result;
  }
  if (result != kIoOk) {
    DiscardStaged(staged);
    return result;
  }
  // A new name that may not survive a crash is not reported as written: the caller is told
  // the file was not written, so it must not be there either.
  result = SyncDirectory(DirectoryPart(NormalizeSeparators(name)));
  if (result != kIoOk) {
    (void)Erase(name);
  }
  return result;
}

void DiscardStaged(const std::string& staged) {
  (void)Erase(staged);
}

}  // namespace platform
