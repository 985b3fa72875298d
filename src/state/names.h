// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Names of the section's NodeDiff files: the search patterns (the week's pattern also finds
// the packed NodeDiffs to unpack) and the test whether a file arrived from outside before the
// section's first pass.
#include <string>
#include <string_view>
#include <vector>

namespace state {

struct Run;

// sectionDiffName + ".???": every NodeDiff file of the section, plain, packed or unpacked.
std::string SectionPattern(const Run& run);
// sectionListName + ".???": the section's full lists that arrive in NodeDiffPath, plain or
// packed, for ImportFullLists.
std::string ArrivedListPattern(const Run& run);
// sectionDiffName + ".?" + the last two characters of nextExtension (NODEDIFF.?52): the search
// pattern of this week's NodeDiff in its plain form and every packed form, whose extension
// differs only in its first character. It finds the plain NodeDiffs of other days as well
// (NODEDIFF.252 a hundred days on): what it finds is this week's only by IsFormOf.
std::string WeekPattern(const Run& run);
// sectionDiffName + "." + nextExtension: this week's plain NodeDiff (NODEDIFF.052).
std::string WeekPlainName(const Run& run);
// True when `name` is the file `plainName` (NODEDIFF.052) or one of its packed forms: the same
// name but for the first character of the extension, which in a packed form is no digit
// (NODEDIFF.A52). A digit there names the plain NodeDiff of another day: NODEDIFF.252 is no
// form of NODEDIFF.052. Compared without regard to the case of ASCII letters.
bool IsFormOf(std::string_view name, std::string_view plainName);
// True when `names` holds `name`, compared as the file system resolves names: without regard to
// the case of ASCII letters.
bool HoldsName(const std::vector<std::string>& names, std::string_view name);
// True when `name` is one of preexistingDiffs, compared byte for byte as the search returned
// it.
bool IsPreexisting(const Run& run, std::string_view name);

}  // namespace state
