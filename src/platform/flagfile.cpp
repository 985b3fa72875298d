// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/flagfile.h"

#include <string>

#include "platform/commit.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/temporary.h"

namespace platform {

// Makes and reads small flag files. The line goes into a temporary file first, and the commit then
// gives it the flag's name unless that name is taken. A reader gets the whole text or nothing.
int CreateFlagFile(std::string_view name, std::string_view line, std::string_view suffix) {
  File file;
  std::string temporary;
  if (const int created = CreateTemporary(file, name, suffix, temporary); created != kIoOk) {
    return created;
  }
  const CommitResult commit =
      CommitFile(file, temporary, name, line, std::nullopt, CommitMode::kNoReplace);
  if (commit.code == kIoFileExists) {
    AbandonFile(file, temporary);
  }
  return commit.code;
}

std::optional<std::string> ReadFlagFile(std::string_view name) {
  File flag;
  std::string text;
  // A text of exactly 300 bytes passes; one of 301 is answered as none, not cut short.
  if (OpenRead(flag, name) != kIoOk || ReadWhole(flag, text, kLongestFlagText) != kIoOk ||
      text.size() > kLongestFlagText) {
    return std::nullopt;
  }
  return text;
}

}  // namespace platform
