// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/iofailure.h"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Keeps one record of the last failed file operation and a list of path aliases, both for the
// whole process. Aliases are resolved when a failure is noted, so forgetting one later does not
// change the path already recorded.
IoFailure& Noted() {
  static IoFailure failure;
  return failure;
}

std::vector<std::pair<std::string, std::string>>& Aliases() {
  static std::vector<std::pair<std::string, std::string>> aliases;
  return aliases;
}

// A held directory may lie in another held one: its name is reached through the other's alias.
std::string Unaliased(std::string path) {
  // Passes repeat until one changes nothing, as a name put in may start with an alias listed
  // earlier. With /b for /c listed before /a for /b/x, /a/f becomes /b/x/f in the first pass and
  // /c/x/f in the second. The aliases must not lead round in a circle, or the loop would not end.
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [alias, name] : Aliases()) {
      if (path.starts_with(alias)) {
        path = name + path.substr(alias.size());
        changed = true;
      }
    }
  }
  return path;
}

}  // namespace

int NoteIoFailure(int code, std::string_view path, int error) {
  IoFailure& failure = Noted();
  failure.code = code;
  failure.path = Unaliased(std::string(path));
  failure.error = error;
  return code;
}

const IoFailure& LastIoFailure() {
  return Noted();
}

void ClearIoFailure() {
  Noted() = IoFailure{};
}

void NoteIoAlias(std::string alias, std::string name) {
  Aliases().emplace_back(std::move(alias), std::move(name));
}

void ForgetIoAlias(std::string_view alias) {
  // Drops each entry of this alias, so one call is enough even when it was noted twice.
  std::erase_if(Aliases(), [&](const auto& entry) { return entry.first == alias; });
}

std::string SystemErrorText(int error) {
  return std::system_category().message(error);
}

}  // namespace platform
