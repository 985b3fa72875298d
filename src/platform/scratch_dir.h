#pragma once
// For the unit tests: a scratch directory made for one test and removed after it (kept when the
// test failed, so its files can be looked at), and the reading and writing of its files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

// The bytes of the file at `path` ("" when it cannot be read).
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The lines of a log file with the mark and the text, the time (columns 2 to 12) left out.
inline std::vector<std::string> LogTexts(const std::filesystem::path& log) {
  std::vector<std::string> texts;
  std::istringstream in(ReadAll(log));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.size() > 11)
      texts.push_back(line.substr(0, 1) + line.substr(12));
  }
  return texts;
}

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
