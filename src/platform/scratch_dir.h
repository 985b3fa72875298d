#pragma once
// For the unit tests: a scratch directory made for one test and removed after it (kept when the
// test failed, so its files can be looked at), the reading and writing of its files, and the
// reading of a captured console. Tests of a full or read-only disk mount a small tmpfs (root
// only).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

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

// Mounts a tmpfs with `options` ("size=64k") on `directory`; false when that is not possible
// here.
inline bool MountTmpfs(const std::filesystem::path& directory, const std::string& options) {
  const std::string command =
      "mount -t tmpfs -o " + options + " tmpfs '" + directory.string() + "' 2>/dev/null";
  return ::getuid() == 0 && std::system(command.c_str()) == 0;
}

inline bool RemountReadOnly(const std::filesystem::path& directory) {
  const std::string command = "mount -o remount,ro '" + directory.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

inline void Unmount(const std::filesystem::path& directory) {
  const std::string command = "umount '" + directory.string() + "' 2>/dev/null";
  (void)std::system(command.c_str());
}

// The fatal message in a captured console: the rest of the line after "? FATAL ERROR: ", or a
// text that says there is none and shows the console.
inline std::string FatalMessageIn(const std::string& console) {
  const std::string prefix = "? FATAL ERROR: ";
  const std::size_t at = console.find(prefix);
  if (at == std::string::npos)
    return "(no fatal message: " + console + ")";
  std::string message = console.substr(at + prefix.size());
  if (!message.empty() && message.back() == '\n')
    message.pop_back();
  return message;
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
