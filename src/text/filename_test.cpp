// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/filename.h"

#include <gtest/gtest.h>

namespace text {
namespace {

// The parts are the search's: the extension is what follows the last ".", so a base name with
// a "." of its own (a section named "fido.net") keeps it.
TEST(FileName, PartsAsTheSearchTellsThemApart) {
  const struct {
    std::string_view name;
    std::string_view base;
    std::string_view extension;
    bool day;
    bool letterNamed;
  } cases[] = {
      {"NODEDIFF.052", "NODEDIFF", "052", true, false},
      {"NODEDIFF.A52", "NODEDIFF", "A52", false, true},
      {"tqwnet.d22", "tqwnet", "d22", false, true},
      {"fido.net.z15", "fido.net", "z15", false, true},
      {"fido.net.015", "fido.net", "015", true, false},
      {"NODEDIFF.AB2", "NODEDIFF", "AB2", false, false},
      {"NODEDIFF.5A2", "NODEDIFF", "5A2", false, false},
      {"NODEDIFF.A5", "NODEDIFF", "A5", false, false},
      {"NODEDIFF.A520", "NODEDIFF", "A520", false, false},
      {"NODEDIFF.52", "NODEDIFF", "52", false, false},
      {"NODEDIFF.\x84"
       "52",
       "NODEDIFF",
       "\x84"
       "52",
       false, false},
      {"NODEDIFF.", "NODEDIFF", "", false, false},
      {"NODEDIFF", "NODEDIFF", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BaseOf(c.name), c.base);
    EXPECT_EQ(ExtensionOf(c.name), c.extension);
    EXPECT_EQ(IsDayExtension(ExtensionOf(c.name)), c.day);
    EXPECT_EQ(IsLetterNamed(c.name), c.letterNamed);
  }
}

}  // namespace
}  // namespace text
