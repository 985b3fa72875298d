// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Path names as the program sees them: DOS-style names in CP437 (a backslash reads as '/')
// resolved case-insensitively against the Linux file system, whose names are UTF-8. The
// platform converts at this boundary both ways: every name it hands to the system is the
// UTF-8 of the program's CP437 name, and every name it takes from a directory is turned back
// into CP437, or passed over when it has no CP437 form.
#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kSeparator = '/';

// The longest path the system takes, in bytes of its UTF-8 form (PATH_MAX less the NUL).
inline constexpr std::size_t kLongestPath = PATH_MAX - 1;
// The longest name of one directory entry, in bytes of its UTF-8 form.
inline constexpr std::size_t kLongestName = NAME_MAX;

// ASCII letters a to z as A to Z: file names match without regard to the case of these letters
// only, as DOS names do; every other byte, those of UTF-8 characters included, must be equal.
char FoldCase(char c);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// A backslash in a name the program built or read from its configuration is a separator.
std::string NormalizeSeparators(std::string_view name);

// True when the last character is '/' (or a backslash, which reads as '/').
bool EndsWithSeparator(std::string_view name);

// The name under which `name` exists on disk, in CP437: each component that does not exist
// exactly is replaced by the entry of its directory that differs only in the case of ASCII
// letters (the first in sorted order when several do). Components with no such entry stay as
// built, so a new file gets the name as written. Backslashes read as '/'.
std::string ResolveCase(std::string_view name);
// The same name as the system takes it: UTF-8. Every name the platform hands to the system.
std::string DiskPath(std::string_view name);
// For a name that is to be made: its directory as it exists on disk, its own name as written,
// in UTF-8.
std::string DiskPathOfNew(std::string_view name);
// The CP437 name of a name the system gave (a directory entry); nullopt when it has no CP437
// form, and a search passes over it.
std::optional<std::string> ProgramName(std::string_view diskName);
// The CP437 form of a path that DiskPath made, for the program's own use (File::path, the name
// of a failed operation); such a path always has one.
std::string ProgramPath(std::string_view diskPath);

// True when a directory of `name` (every component but the last) is missing.
bool ParentDirectoryMissing(std::string_view name);

// The directory of the running executable (/proc/self/exe), ending in '/', in CP437 (a
// character with no CP437 form reads as '?'); falls back to the directory part of argv0, or
// "./".
std::string ProgramDirectory(const char* argv0);

// `name` as a path from the root: a relative name is taken from the current directory, an
// absolute one is answered exactly as it is. Another program that opens the path, whatever
// its own current directory, finds the same file.
std::string AbsolutePath(std::string_view name);

// The name as another program must be given it to find the file, whatever its own current
// directory: DiskPath of `name` from the root, in the bytes of the file system, a relative name
// taken from the current directory as the system spells it (which may have no CP437 form).
std::string AbsoluteDiskPath(std::string_view name);

// The directory part of `name` including its last separator ("" when it has none).
std::string DirectoryPart(std::string_view name);
// The part after the last separator.
std::string NamePart(std::string_view name);

}  // namespace platform
