// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/filename.h"

#include <algorithm>

#include "text/words.h"

namespace text {

// Splits a file name at its last dot and checks the shape of the extension; IsLetterNamed takes
// the whole name, IsDayExtension an extension already split off.
std::string_view ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Without a dot rfind gives npos, and substr up to npos keeps the whole name.
std::string_view BaseOf(std::string_view name) {
  return name.substr(0, name.rfind('.'));
}

bool IsDayExtension(std::string_view extension) {
  return extension.size() == 3 && std::all_of(extension.begin(), extension.end(), IsDigit);
}

bool IsLetterNamed(std::string_view name) {
  const std::string_view extension = ExtensionOf(name);
  return extension.size() == 3 && IsLetter(extension[0]) && IsDigit(extension[1]) &&
         IsDigit(extension[2]);
}

}  // namespace text
