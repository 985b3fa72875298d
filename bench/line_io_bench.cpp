// SPDX-License-Identifier: GPL-2.0-or-later
// The line reader and writer of the buffered text files on a generated 5 MB NodeList, beside
// `cat` of the same file as the floor. Each figure is the best of several rounds on a file in
// the page cache. Usage: line_io_bench [directory] (default /tmp).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gen/nodelist_gen.h"
#include "platform/iocodes.h"
#include "report/report.h"
#include "text/buffers.h"
#include "text/textfile.h"

namespace {

constexpr std::size_t kListBytes = 5'600'000;
constexpr int kRounds = 7;

// `prepare` runs before each round, outside the time taken.
double BestSeconds(
    const std::function<void()>& action, const std::function<void()>& prepare = [] {}) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    action();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void Report(const char* what, double seconds, std::size_t lines, std::size_t bytes, double floor) {
  std::printf("%-34s %8.2f ms %8.1f Mlines/s %8.1f MB/s", what, seconds * 1e3,
              lines / seconds / 1e6, bytes / seconds / 1e6);
  if (floor > 0) {
    std::printf("   x%.2f of cat", seconds / floor);
  }
  std::printf("\n");
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "line_io_bench: %s failed\n", what);
    std::exit(1);
  }
}

void Shell(const std::string& command) {
  Check(std::system(command.c_str()) == 0, "cat");
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path directory = argc > 1 ? argv[1] : "/tmp";
  const std::string input = (directory / "line_io_bench.184").string();
  const std::string output = (directory / "line_io_bench.191").string();
  const std::string catOutput = (directory / "line_io_bench.cat").string();
  const testgen::NodeListText generated = testgen::GenerateNodeListOfSize(1, kListBytes, 2026, 184);
  const std::size_t listLines = generated.lines.size();
  const std::string list = testgen::FileBytes(generated.lines);
  std::ofstream(input, std::ios::binary) << list;
  std::printf("NodeList: %zu lines, %zu bytes\n\n", listLines, list.size());

  report::Log log;  // logging off: a shortage report would reach the console only
  text::TextFile in;
  text::TextFile out;
  text::AssignSizedBuffer(log, in, input, "Not enough memory for the input buffer.");
  text::AssignSizedBuffer(log, out, output, "Not enough memory for the output buffer.");
  std::printf("buffers: %zu and %zu bytes\n\n", in.bufferSize, out.bufferSize);

  std::size_t lines = 0;
  std::size_t bytes = 0;
  std::string scratch;
  const auto readViews = [&] {
    lines = bytes = 0;
    Check(text::OpenTextRead(in) == platform::kIoOk, "open");
    std::string_view line;
    while (!text::TextEof(in)) {
      Check(text::ReadLineView(in, line, scratch) == platform::kIoOk, "read");
      ++lines;
      bytes += line.size() + 2;
    }
    Check(text::CloseText(in) == platform::kIoOk, "close");
  };
  const auto readStrings = [&] {
    lines = bytes = 0;
    Check(text::OpenTextRead(in) == platform::kIoOk, "open");
    while (!text::TextEof(in)) {
      Check(text::ReadLine(in, scratch) == platform::kIoOk, "read");
      ++lines;
      bytes += scratch.size() + 2;
    }
    Check(text::CloseText(in) == platform::kIoOk, "close");
  };
  std::vector<std::string> held;
  {
    readStrings();
    Check(lines == listLines && bytes == list.size(), "line count");
    Check(text::OpenTextRead(in) == platform::kIoOk, "open");
    while (!text::TextEof(in)) {
      Check(text::ReadLine(in, scratch) == platform::kIoOk, "read");
      held.push_back(scratch);
    }
    Check(text::CloseText(in) == platform::kIoOk, "close");
  }
  const auto writeHeld = [&] {
    Check(text::CreateText(out) == platform::kIoOk, "create");
    for (const std::string& line : held) {
      Check(text::WriteLine(out, line) == platform::kIoOk, "write");
    }
    Check(text::CloseText(out) == platform::kIoOk, "close");
  };
  const auto copyLines = [&] {
    Check(text::OpenTextRead(in) == platform::kIoOk, "open");
    Check(text::CreateText(out) == platform::kIoOk, "create");
    std::string_view line;
    while (!text::TextEof(in)) {
      Check(text::ReadLineView(in, line, scratch) == platform::kIoOk, "read");
      Check(text::WriteLine(out, line) == platform::kIoOk, "write");
    }
    Check(text::CloseText(in) == platform::kIoOk && text::CloseText(out) == platform::kIoOk,
          "close");
  };

  // Writes start from a clean page cache: the last round's output is erased and written back
  // first, so that no round waits for the write-back of an earlier one.
  const auto clean = [&] {
    std::filesystem::remove(output);
    std::filesystem::remove(catOutput);
    Shell("sync");
  };
  const double catRead = BestSeconds([&] { Shell("cat '" + input + "' > /dev/null"); });
  const double catCopy =
      BestSeconds([&] { Shell("cat '" + input + "' > '" + catOutput + "'"); }, clean);
  // cat runs as a process of its own, started through the shell: its start is part of its time
  // and is shown beside it.
  const double processStart = BestSeconds([&] { Shell("true"); });
  std::printf("%-34s %8.2f ms\n", "process start (sh -c true)", processStart * 1e3);
  Report("cat > /dev/null", catRead, listLines, list.size(), 0);
  Report("cat > copy", catCopy, listLines, list.size(), 0);
  Report("ReadLineView (views)", BestSeconds(readViews), listLines, list.size(), catRead);
  Report("ReadLine (reused string)", BestSeconds(readStrings), listLines, list.size(), catRead);
  Report("WriteLine (lines from memory)", BestSeconds(writeHeld, clean), listLines, list.size(),
         catCopy);
  Report("ReadLineView + WriteLine (copy)", BestSeconds(copyLines, clean), listLines, list.size(),
         catCopy);

  Check(std::filesystem::file_size(output) == list.size(), "copy size");
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  std::filesystem::remove(catOutput);
  return 0;
}
