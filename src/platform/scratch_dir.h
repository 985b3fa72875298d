#pragma once
// For the unit tests of the platform layer: a scratch directory made for one test and removed
// after it (kept when the test failed, so its files can be looked at).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvane-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "scratch directory kept: " << dir_ << "\n";
      return;
    }
    std::filesystem::remove_all(dir_);
  }
  // The path of `name` inside the scratch directory.
  std::string At(const std::string& name) const { return dir_ + name; }
  void MakeFile(const std::string& name, const std::string& content = "") const {
    std::ofstream(At(name), std::ios::binary) << content;
  }
  std::string Contents(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(At(name)));
  }

  std::string dir_;
};

}  // namespace platform
