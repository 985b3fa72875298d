// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/staleday.h"

#include <map>
#include <sstream>

#include "platform/commit.h"
#include "platform/files.h"
#include "platform/temporary.h"

namespace driver {
namespace {

// The first line names the format; then one line for each section: its number and the day.
constexpr std::string_view kHeader = "Dorvane stale warnings 1";
// Larger than the file of 13 sections ever is: anything longer is not this file.
constexpr std::size_t kLargestFile = 4096;

// The days by section, as far as the file can be read; a line that does not fit is passed over.
std::map<int, std::string> ReadDays(std::string_view flagPath) {
  std::map<int, std::string> days;
  platform::File file;
  if (platform::OpenRead(file, StaleDayPath(flagPath)) != platform::kIoOk) {
    return days;
  }
  std::string text(kLargestFile, '\0');
  std::size_t got = 0;
  const int read = platform::Read(file, text.data(), text.size(), got);
  (void)platform::Close(file);
  if (read != platform::kIoOk) {
    return days;
  }
  text.resize(got);
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader) {
    return days;
  }
  int section = 0;
  std::string day;
  while (lines >> section >> day) {
    days[section] = day;
  }
  return days;
}

}  // namespace

std::string StaleDayPath(std::string_view flagPath) {
  return std::string(flagPath) + "dorvane.stl";
}

bool StaleWarningShownOn(std::string_view flagPath, int section, const text::CalendarDate& date) {
  const std::map<int, std::string> days = ReadDays(flagPath);
  const auto found = days.find(section);
  return found != days.end() && found->second == text::IsoDate(date);
}

void NoteStaleWarningShown(std::string_view flagPath, int section, const text::CalendarDate& date) {
  std::map<int, std::string> days = ReadDays(flagPath);
  days[section] = text::IsoDate(date);
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [number, day] : days) {
    text += std::to_string(number) + " " + day + "\n";
  }
  const std::string path = StaleDayPath(flagPath);
  platform::File file;
  std::string temporary;
  if (platform::CreateTemporary(file, path, ".dorvane-new", temporary) != platform::kIoOk) {
    return;
  }
  (void)platform::CommitFile(file, temporary, path, text);
}

}  // namespace driver
