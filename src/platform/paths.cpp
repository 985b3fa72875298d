// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "platform/cp437.h"

namespace platform {

// Turns program names into the paths found on disk, and disk paths back into program names.
// DiskPath does the central work: it converts the name to UTF-8, then walks it from left to right,
// taking FindCaseVariant's entry wherever the exact one is missing. ResolveCase, DiskPathOfNew,
// ParentDirectoryMissing and AbsoluteDiskPath build on that walk, while DirectoryPart and NamePart
// only cut text. No result is kept between calls, so an answer holds for the disk as it was at
// that moment.
char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) {
      return false;
    }
  }
  return true;
}

namespace {

// Uses lstat so that a symbolic link counts as an entry even when its target is gone.
bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `component` but for the case of ASCII letters;
// the smallest such name when there are several, so the choice does not depend on the order
// of the directory.
std::optional<std::string> FindCaseVariant(const std::string& directory,
                                           std::string_view component) {
  // An empty directory means the first component of a relative path, which is looked up in the
  // current directory.
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (EqualIgnoringCase(entryName, component) && (!best || entryName < *best)) {
      // Copied, because the entry's name may be overwritten by the next readdir.
      best = std::string(entryName);
    }
  }
  closedir(dir);
  return best;
}

}  // namespace

std::string NormalizeSeparators(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c == '\\') {
      c = kSeparator;
    }
  }
  return result;
}

bool EndsWithSeparator(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// With `Fido` on disk, `FIDO\new.msg` becomes `FIDO/new.msg`; the first component finds `Fido`,
// the second finds nothing and stays, giving `Fido/new.msg`.
std::string DiskPath(std::string_view name) {
  const std::string path = NormalizeSeparators(Cp437ToUtf8(name));
  std::string resolved;
  std::size_t start = 0;
  // The root goes in first; with `resolved` empty, the first component would be sought in the
  // current directory.
  if (!path.empty() && path[0] == kSeparator) {
    resolved.push_back(kSeparator);
    start = 1;
  }
  bool searching = true;  // once a component is missing, nothing below it can exist
  while (start <= path.size()) {
    std::size_t end = path.find(kSeparator, start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string_view component = std::string_view(path).substr(start, end - start);
    std::string piece(component);
    // Empty components, `.` and `..` are copied as they stand, so doubled separators survive and
    // nothing is collapsed.
    if (searching && !component.empty() && component != "." && component != "..") {
      if (!EntryExists(resolved + piece)) {
        if (std::optional<std::string> variant = FindCaseVariant(resolved, component)) {
          piece = *variant;
        } else {
          searching = false;
        }
      }
    }
    resolved += piece;
    // A separator is added only where the name had one, so `fido` and `fido/` stay distinct.
    if (end < path.size()) {
      resolved += kSeparator;
    }
    start = end + 1;
  }
  return resolved;
}

std::string ResolveCase(std::string_view name) {
  // The components found differ from the program's own only in ASCII letters, so each has its
  // CP437 form.
  return ProgramPath(DiskPath(name));
}

std::string DiskPathOfNew(std::string_view name) {
  const std::string normal = NormalizeSeparators(name);
  // Only the directory is searched for: an existing `NEW.MSG` does not change the spelling of a
  // requested `new.msg`.
  return DiskPath(DirectoryPart(normal)) + Cp437ToUtf8(NamePart(normal));
}

std::optional<std::string> ProgramName(std::string_view diskName) {
  return Utf8ToCp437(diskName);
}

std::string ProgramPath(std::string_view diskPath) {
  return Utf8ToCp437Replacing(diskPath);
}

bool ParentDirectoryMissing(std::string_view name) {
  const std::string directory = DirectoryPart(NormalizeSeparators(name));
  // A bare name lies in the current directory, which is taken to exist.
  if (directory.empty()) {
    return false;
  }
  struct stat info;
  if (stat(DiskPath(directory).c_str(), &info) != 0) {
    // A plain file in the directory's place gives ENOTDIR, since the path ends in a separator.
    // Other errors, such as a refused permission, do not count as missing.
    return errno == ENOENT || errno == ENOTDIR;
  }
  return !S_ISDIR(info.st_mode);
}

std::string ProgramDirectory(const char* argv0) {
  std::array<char, 4096> buffer;
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no NUL, so the length bounds the text. A result that fills the buffer may have
  // been cut short and is passed over in favour of argv0.
  if (length > 0 && static_cast<std::size_t>(length) < buffer.size()) {
    std::string directory =
        DirectoryPart(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    if (!directory.empty()) {
      return Utf8ToCp437Replacing(directory);
    }
  }
  std::string directory = argv0 != nullptr ? DirectoryPart(NormalizeSeparators(argv0)) : "";
  // An argv0 such as `prog` has no directory part and gives `./`.
  return directory.empty() ? "./" : Utf8ToCp437Replacing(directory);
}

namespace {

// The current directory as the system spells it, ending in '/'; empty when it cannot be had.
std::string CurrentDirectory() {
  std::array<char, 4096> current;
  if (getcwd(current.data(), current.size()) == nullptr) {
    return {};
  }
  std::string directory = current.data();
  // The root directory already ends in a separator and must not get a second one.
  if (!EndsWithSeparator(directory)) {
    directory += kSeparator;
  }
  return directory;
}

}  // namespace

std::string AbsolutePath(std::string_view name) {
  const std::string normal = NormalizeSeparators(name);
  if (!normal.empty() && normal.front() == kSeparator) {
    return normal;
  }
  const std::string current = CurrentDirectory();
  // Only the current directory needs converting, as `name` is in CP437 already. When the current
  // directory cannot be had, the name stays relative.
  return current.empty() ? normal : Utf8ToCp437Replacing(current) + normal;
}

std::string AbsoluteDiskPath(std::string_view name) {
  const std::string path = DiskPath(name);
  if (!path.empty() && path.front() == kSeparator) {
    return path;
  }
  // Unlike in AbsolutePath, the current directory stays in the system's own bytes, because a
  // character replaced by `?` would lead another program astray.
  return CurrentDirectory() + path;
}

// Splits at the same separator as NamePart, so the two results joined give `name` again: `dir/`
// yields `dir/` and an empty name. A backslash is kept as written.
std::string DirectoryPart(std::string_view name) {
  const std::size_t last = name.find_last_of("/\\");
  return last == std::string_view::npos ? std::string() : std::string(name.substr(0, last + 1));
}

std::string NamePart(std::string_view name) {
  const std::size_t last = name.find_last_of("/\\");
  return last == std::string_view::npos ? std::string(name) : std::string(name.substr(last + 1));
}

}  // namespace platform
