// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

constexpr MatchCase kMatchCases[] = {
    // A run of '?' at the end of the extension also matches a shorter or empty one.
    {"NODELIST.???", "NODELIST.184", true},
    {"NODELIST.???", "nodelist.5", true},
    {"NODELIST.???", "NODELIST", true},
    {"NODELIST.???", "NODELIST.", true},
    {"NODELIST.???", "NODELIST.1845", false},
    // The name is split at its last '.', so the base is "NODELIST.184".
    {"NODELIST.???", "NODELIST.184.bak", false},
    {"NODELIST.???", "NODELISTS.184", false},
    {"NODEDIFF.?52", "NODEDIFF.A52", true},
    {"NODEDIFF.?52", "nodediff.052", true},
    {"NODEDIFF.?52", "NODEDIFF.52", false},
    {"NODEDIFF.?52", "NODEDIFF.A53", false},
    {"*.tic", "a.TIC", true},
    {"*.tic", "a.TIC.old", false},
    {"*.tic", "tic", false},
    {"*.*", "README", true},
    {"*.*", "a.b.c", true},
    {"*", "a.b.c", true},
    {"*", "", true},
    // '*' takes the rest of its part; whatever follows it in the pattern part is ignored.
    {"N*X.184", "NODELIST.184", true},
    {"*.1*", "NODELIST.184", true},
    {"*.1*", "NODELIST.284", false},
    // A '?' inside a part needs a character.
    {"A?C", "AC", false},
    {"A?C", "ABC", true},
    {"A??", "A", true},
    {"*.", "README", true},
    {"*.", "README.TXT", false},
    {"DORVANE.CFG", "dorvane.cfg", true},
    {"DORVANE.CFG", "dorvane.cfh", false},
    // Only the ASCII letters fold.
    {"\x84.X", "\x8E.X", false},
    {"[.X", "{.X", false},
};

TEST(MatchesDosPattern, FollowsTheDosRules) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

}  // namespace
}  // namespace platform
