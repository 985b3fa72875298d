// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The scratch directory of a test: made under /tmp with a short name (configured paths hold at
// most 40 characters) and removed at its end, unless the test failed or DORVANE_KEEP_SCRATCH is
// set, so that the files of a failure can be looked at. Unit tests that work on files take it
// through the ScratchTest fixture; end-to-end tests make one where they need it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace support {

struct Scratch {
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::filesystem::path root;
  // root / relative, with a trailing '/' when `directory` is true; as a string for configs.
  std::string Path(const std::string& relative = "", bool directory = false) const;
};

class ScratchTest : public ::testing::Test {
 protected:
  // The path of `name` inside the scratch directory.
  std::string At(const std::string& name) const { return dir_ + name; }
  void MakeFile(const std::string& name, const std::string& content = "") const;
  std::string Contents(const std::string& name) const;
  bool Exists(const std::string& name) const;

  Scratch scratch_;
  const std::string dir_ = scratch_.Path("", true);  // the scratch directory, ending in '/'
};

}  // namespace support
