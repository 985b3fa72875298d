#pragma once
// The scratch tree of the disposal unit tests: a NodeDiff directory, a move directory and a
// log, a Run set up on them with the console captured, and helpers to read back files and
// log lines. Tests that need a full or read-only disk mount a small tmpfs (root only) and
// list it in `mounts`.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/scratch_dir.h"
#include "report/report.h"
#include "report/stop.h"
#include "state/run.h"

namespace disposal::testing {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory, sorted.
inline std::vector<std::string> Listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DisposalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dispXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    in = root / "in";
    moved = root / "moved";
    fs::create_directory(in);
    fs::create_directory(moved);
    run.config.NodeDiffPath = in.string() + "/";
    run.config.MoveDiffPath = moved.string() + "/";
    run.sectionDiffName = "NODEDIFF";
    run.nextExtension = "052";
    platform::SetConsoleForTest(&console, false);
    report::OpenLog(run.log, true, (root / "test.log").string(), "");
  }

  void TearDown() override {
    report::CloseLog(run.log);
    platform::SetConsoleForTest(nullptr, false);
    platform::SetLargestFreeBlockForTest(std::nullopt);
    for (const fs::path& mount : mounts) {
      platform::Unmount(mount);
    }
    fs::remove_all(root);
  }

  // Log lines after the run header, CR LF removed and the time masked as hh:mm:ss.
  std::vector<std::string> LogLines() {
    const std::string text = ReadBytes(root / "test.log");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         start = end + 2, end = text.find("\r\n", start)) {
      lines.push_back(text.substr(start, end - start));
    }
    const std::regex time("^(.) \\d\\d:\\d\\d:\\d\\d  ");
    std::vector<std::string> events;
    for (const std::string& line : lines) {
      if (std::regex_search(line, time)) {
        events.push_back(std::regex_replace(line, time, "$1 hh:mm:ss  "));
      }
    }
    return events;
  }

  // Runs `operation`, expecting it to stop the run; answers the exit code.
  template <typename Operation>
  int ExpectStop(Operation operation) {
    try {
      operation();
    } catch (const report::Stop& stop) {
      return stop.exitCode;
    }
    ADD_FAILURE() << "the operation did not stop the run";
    return -1;
  }

  fs::path root;
  fs::path in;
  fs::path moved;
  std::vector<fs::path> mounts;
  std::string console;
  state::Run run;
};

}  // namespace disposal::testing
