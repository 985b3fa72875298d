// SPDX-License-Identifier: GPL-2.0-or-later
#include "choose/reasons.h"

#include "locate/unpack.h"
#include "state/run.h"
#include "text/filename.h"
#include "text/header.h"

namespace choose {

// Explains why a NodeDiff file was left over. ReadFileFacts gathers the first line and the archive
// flag, WhyNotApplied turns them into one reason by tests whose order matters, and NotAppliedText
// words it for the reader.
std::string_view NotAppliedText(NotApplied reason) {
  switch (reason) {
    case NotApplied::kNamesAnotherList:
      return "its first line names another list";
    case NotApplied::kNoArchiver:
      return "no configured archiver recognises it";
    case NotApplied::kOlder:
      return "it is older than the current list";
    case NotApplied::kFullList:
      return "it is a full NodeList, not a NodeDiff";
    case NotApplied::kOffWeek:
      return "its day is not a whole number of weeks after the current list's";
  }
  return "";
}

FileFacts ReadFileFacts(state::Run& run, const std::string& name) {
  FileFacts facts{name, std::nullopt, false};
  const bool letterNamed = text::IsLetterNamed(name);
  if (!letterNamed && !text::IsDayExtension(text::ExtensionOf(name))) {
    return facts;
  }
  // The name is appended with no separator, so NodeDiffPath has to end in one.
  facts.firstLine = text::ReadHeaderLine(run.config.NodeDiffPath + name);
  // Only a file that could be read is looked at for its signature, which then stops nothing.
  facts.archive = facts.firstLine && letterNamed && locate::RecognizingArchiver(run, name) != 0;
  return facts;
}

std::optional<NotApplied> WhyNotApplied(const FileFacts& file, const CurrentList& current,
                                        bool withoutNetworkName) {
  const std::string_view extension = text::ExtensionOf(file.name);
  const bool plain = text::IsDayExtension(extension);
  const bool letterNamed = text::IsLetterNamed(file.name);
  if ((!plain && !letterNamed) || !file.firstLine || file.archive) {
    return std::nullopt;
  }
  const std::optional<text::HeaderDate> date =
      text::ReadHeaderDate(*file.firstLine, withoutNetworkName);
  const bool older = date && IsEarlier(Day{date->year, date->dayNumber}, current.day);
  // Tested before the comparison with the current line, so that a copy of the current full list is
  // reported as a full list and not as an off-week NodeDiff.
  if (date && plain && date->dayWord == extension) {
    return older ? NotApplied::kOlder : NotApplied::kFullList;
  }
  // The days are not checked here: a matching first line means off-week only if the passes have
  // already failed to take the file, which is why the status report tests this reason further.
  if (*file.firstLine == current.line) {
    return NotApplied::kOffWeek;
  }
  if (older) {
    return NotApplied::kOlder;
  }
  // A plain file without a readable date falls through to the last reason instead.
  if (!date && letterNamed) {
    return NotApplied::kNoArchiver;
  }
  return NotApplied::kNamesAnotherList;
}

}  // namespace choose
