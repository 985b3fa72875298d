// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/buffers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/memory.h"
#include "report/report.h"
#include "support/log.h"
#include "support/scratch.h"

namespace text {
namespace {

// Tests how a text file gets a buffer sized from free memory, how a shortfall is reported, and how
// the file goes back to its default buffer. The fixture captures console output in a string and
// writes the log to a scratch file, so both reports can be compared word for word. Tests that need
// a given amount of memory set the largest free block themselves, before AssignSizedBuffer reads
// it.
constexpr std::string_view kShortage =
    "Not enough memory to allocate full size NodeList input buffer.";

class SizedBufferTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    log_.enabled = true;
    ASSERT_EQ(platform::Create(log_.file, LogPath()), platform::kIoOk);
    platform::SetConsoleForTest(&console_, false);
  }
  // The console capture points at a member of this fixture, so it must be detached before the
  // fixture is destroyed. Clearing the free block setting keeps it from reaching the next test.
  void TearDown() override {
    platform::SetConsoleForTest(nullptr, false);
    platform::SetLargestFreeBlockForTest(std::nullopt);
    (void)platform::Close(log_.file);
  }
  std::string LogPath() const { return At("dorvane.log"); }
  report::Log log_;
  std::string console_;
};

TEST_F(SizedBufferTest, SizesFromFreeMemoryAndReportsAShortfall) {
  struct Case {
    std::size_t freeBlock;
    std::size_t bufferSize;  // what the file then works with
    bool blockTaken;
    std::string report;  // "" when nothing is reported
  };
  // The shortfall is 32764 less the size, so 20000 leaves 12764. 255 is the smallest size that
  // takes a block. With 200 no block is taken and the file works with 128 bytes, yet the message
  // still gives the 200 that were free.
  const std::array<Case, 5> cases{{
      {platform::kPlentyOfMemory, 32764, true, ""},
      {32764, 32764, true, ""},
      {20000, 20000, true, "Buffer adjusted to 20000. 12764 bytes more need."},
      {255, 255, true, "Buffer adjusted to 255. 32509 bytes more need."},
      {200, 128, false, "Buffer adjusted to 200. 32564 bytes more need."},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE("free block " + std::to_string(c.freeBlock));
    console_.clear();
    log_.warningFlag = false;
    // The log is closed and created again so that the exact comparison below sees only the lines
    // of this case.
    ASSERT_EQ(platform::Close(log_.file), platform::kIoOk);
    ASSERT_EQ(platform::Create(log_.file, LogPath()), platform::kIoOk);
    platform::SetLargestFreeBlockForTest(c.freeBlock);

    TextFile file;
    AssignSizedBuffer(log_, file, At("NODELIST.184"), kShortage);
    EXPECT_EQ(file.name, At("NODELIST.184"));
    EXPECT_FALSE(IsOpen(file));
    EXPECT_EQ(file.bufferSize, c.bufferSize);
    EXPECT_EQ(file.sizedBlock != nullptr, c.blockTaken);
    // The file must work through its default buffer exactly when no block was taken.
    EXPECT_EQ(BufferOf(file) == file.defaultBuffer.data(), !c.blockTaken);
    if (c.report.empty()) {
      EXPECT_FALSE(log_.warningFlag);
      EXPECT_EQ(console_, "");
      EXPECT_TRUE(support::MaskedLog(LogPath()).empty());
    } else {
      EXPECT_TRUE(log_.warningFlag);
      // The caller's shortage text comes first and the adjusted size second, in the console and in
      // the log alike.
      EXPECT_EQ(console_, "! WARNING: " + std::string(kShortage) + "\n" + c.report + "\n");
      EXPECT_EQ(support::MaskedLog(LogPath()),
                (std::vector<std::string>{"! hh:mm:ss  " + std::string(kShortage),
                                          "! hh:mm:ss  " + c.report}));
    }
  }
}

TEST_F(SizedBufferTest, ReleaseReturnsToTheDefaultBuffer) {
  TextFile file;
  AssignSizedBuffer(log_, file, At("a"), kShortage);
  // Without a block here the release below would have nothing to give back and the test would
  // prove nothing.
  ASSERT_NE(file.sizedBlock, nullptr);
  ReleaseSizedBuffer(file);
  EXPECT_EQ(file.sizedBlock, nullptr);
  EXPECT_EQ(file.bufferSize, kDefaultBufferSize);
  EXPECT_EQ(file.position, 0u);
  EXPECT_EQ(BufferOf(file), file.defaultBuffer.data());

  // Releasing a file that had no block frees nothing and keeps the default buffer.
  TextFile plain;
  ReleaseSizedBuffer(plain);
  EXPECT_EQ(plain.bufferSize, kDefaultBufferSize);
  EXPECT_EQ(BufferOf(plain), plain.defaultBuffer.data());
}

// A sized buffer really carries the file: a list written and read back through it.
TEST_F(SizedBufferTest, SizedFileWritesAndReadsThroughItsBlock) {
  // The 300 lines hold 3190 characters before line ends, so a 1000-byte buffer must be emptied and
  // refilled several times.
  platform::SetLargestFreeBlockForTest(1000);
  TextFile file;
  const std::string name = At("NODELIST.191");
  AssignSizedBuffer(log_, file, name, kShortage);
  ASSERT_EQ(CreateText(file), platform::kIoOk);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(WriteLine(file, ",1,Node_" + std::to_string(i)), platform::kIoOk);
  }
  ASSERT_EQ(CloseText(file), platform::kIoOk);
  EXPECT_EQ(file.bufferSize, 1000u);  // kept through the close
  ASSERT_EQ(OpenTextRead(file), platform::kIoOk);
  std::string line;
  int count = 0;
  while (!TextEof(file)) {
    ASSERT_EQ(ReadLine(file, line), platform::kIoOk);
    // The number in each line shows a line lost, repeated or out of order where a buffer is
    // refilled.
    EXPECT_EQ(line, ",1,Node_" + std::to_string(count));
    ++count;
  }
  EXPECT_EQ(count, 300);
  ASSERT_EQ(CloseText(file), platform::kIoOk);
  ReleaseSizedBuffer(file);
}

}  // namespace
}  // namespace text
