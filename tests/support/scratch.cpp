// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/scratch.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "support/files.h"

namespace support {

namespace fs = std::filesystem;

Scratch::Scratch() {
  // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/dv.XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) {
    throw std::runtime_error("cannot make a scratch directory");
  }
  root = made;
}

Scratch::~Scratch() {
  // There is no current test when a Scratch goes outside a running one; then only the variable
  // keeps the directory.
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  const bool failed = info != nullptr && info->result()->Failed();
  if (failed || std::getenv("DORVANE_KEEP_SCRATCH") != nullptr) {
    std::fprintf(stderr, "scratch directory kept: %s\n", root.c_str());
    return;
  }
  // With an error code remove_all reports a failure instead of throwing, which would end the
  // program from a destructor.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

std::string Scratch::Path(const std::string& relative, bool directory) const {
  std::string path = relative.empty() ? root.string() : (root / relative).string();
  if (directory && path.back() != '/') {
    path += '/';
  }
  return path;
}

void ScratchTest::MakeFile(const std::string& name, const std::string& content) const {
  WriteFile(At(name), content);
}

std::string ScratchTest::Contents(const std::string& name) const {
  return ReadFile(At(name));
}

bool ScratchTest::Exists(const std::string& name) const {
  // symlink_status looks at the link itself, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(At(name)));
}

}  // namespace support
