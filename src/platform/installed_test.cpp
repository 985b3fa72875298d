// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/installed.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Runs the directory check over names that must match, with no, one or two trailing separators,
// and over names that must not, among them the empty text, the root, a directory below a listed
// one and a relative path.
TEST(Installed, SystemProgramDirectoriesAreTheHierarchysOwn) {
  for (const char* system : {"/usr/bin/", "/usr/bin", "/bin/", "/sbin//", "/usr/sbin/",
                             "/usr/local/bin/", "/usr/local/sbin/"}) {
    EXPECT_TRUE(IsSystemProgramDirectory(system)) << system;
  }
  for (const char* other : {"/opt/ftn/bin/", "/home/ftn/bin/", "/usr/", "/", "./", "",
                            "/usr/bin/ftn/", "/work/build/", "usr/bin/"}) {
    EXPECT_FALSE(IsSystemProgramDirectory(other)) << other;
  }
}

}  // namespace
}  // namespace platform
