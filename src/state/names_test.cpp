// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/names.h"

#include <gtest/gtest.h>

#include <string>

namespace state {
namespace {

// The plain NodeDiff and its packed forms are one week's files; a digit in the extension's
// first place names another day's plain NodeDiff, which waits for its own pass.
TEST(IsFormOf, ThePlainNameAndItsPackedFormsOnly) {
  struct Case {
    std::string name;
    bool form;
  };
  const Case cases[] = {
      {"NODEDIFF.039", true},  {"nodediff.039", true},     {"NODEDIFF.A39", true},
      {"nodediff.z39", true},  {"NODEDIFF._39", true},     {"NODEDIFF.139", false},
      {"NODEDIFF.239", false}, {"NODEDIFF.938", false},    {"NODEDIFF.A38", false},
      {"NODEDIFF.A3", false},  {"NODEDIFF.A390", false},   {"NODELIST.A39", false},
      {"NODEDIF.A039", false}, {"in/NODEDIFF.A39", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFormOf(c.name, "NODEDIFF.039"), c.form) << c.name;
  }
  EXPECT_TRUE(IsFormOf("NODEDIFF.239", "NODEDIFF.239"));
  EXPECT_FALSE(IsFormOf("NODEDIFF.239", "NODEDIFF.339"));
  EXPECT_FALSE(IsFormOf("NODEDIFF.A39", "NODEDIFF"));
}

}  // namespace
}  // namespace state
