// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/checkio.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iofailure.h"
#include "platform/signals.h"
#include "support/log.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace report {
namespace {

// The messages a sysop reads: those of the codes that file operations on Linux give (the errno
// table of the platform layer), a few others of the table, and a code the table lacks.
TEST(IoMessage, EachCodeHasItsMessage) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {2, "File not found."},
      {3, "Path not found."},
      {4, "Too many open files."},
      {5, "File access denied."},
      {6, "Invalid file handle."},
      {12, "Invalid file access code."},
      {17, "Cannot rename across drives."},
      {100, "Disk read error."},
      {101, "Disk write error."},
      {103, "File not open."},
      {150, "Disk is write-protected."},
      {158, "Sector Not Found."},
      {162, "Hardware failure."},
      {214, "Collection overflow error."},
      {8, "Internal error number 8. Please contact to Quorvix Inc !"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IoMessage(c.code), c.message) << "code " << c.code;
  }
}

class CheckIoTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    platform::SetConsoleForTest(&console, false);
    platform::ClearIoFailure();
  }
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }
  std::string console;
  Log log;
};

TEST_F(CheckIoTest, SuccessSaysNothing) {
  CheckIo(log, 0, "Create busy flag.");
  EXPECT_EQ(console, "");
}

TEST_F(CheckIoTest, FailureStopsWithItsCode) {
  EXPECT_EQ(support::StopCode([&] { CheckIo(log, 3, "Create busy flag."); }), 3);
  EXPECT_EQ(console, "? FATAL ERROR: Path not found. On: Create busy flag.\n");
}

TEST_F(CheckIoTest, UnknownCodeAndEmptyOperation) {
  EXPECT_EQ(support::StopCode([&] { CheckIo(log, 8, ""); }), 8);
  EXPECT_EQ(console, "? FATAL ERROR: Internal error number 8. Please contact to Quorvix Inc !\n");
}

// A failure that a break caused (a call that waited and was interrupted) is the user's stop.
TEST_F(CheckIoTest, FailureWhileABreakIsPendingIsTheUserInterrupt) {
  platform::SetBreakFlagForTest(true);
  const int code = support::StopCode([&] { CheckIo(log, 100, "Read NodeDiff for scan."); });
  platform::SetBreakFlagForTest(false);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(console, "User interrupt: Break signaled !  Operations incomplete.\n");
}

// The failed operation's file and the system's reason follow the fatal message on the console
// and in the log; a noted failure with another code than the one checked is not shown.
TEST_F(CheckIoTest, FailureNamesTheFileAndTheReason) {
  OpenLog(log, true, At("run.log"), dir_);
  platform::File flag;
  const int result = platform::CreateExclusive(flag, At("flags/dorvane.bsy"));
  ASSERT_EQ(result, 3);
  EXPECT_EQ(support::StopCode([&] { CheckIo(log, result, "Create busy flag."); }), 3);
  EXPECT_EQ(console,
            "? FATAL ERROR: Path not found. On: Create busy flag.\n"
            "File: " +
                At("flags/dorvane.bsy") + " (No such file or directory)\n");
  CloseLog(log);
  const std::vector<std::string> lines = support::MaskedLog(At("run.log"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "? hh:mm:ss  Path not found. On: Create busy flag.");
  EXPECT_EQ(lines.back(),
            "  hh:mm:ss  File: " + At("flags/dorvane.bsy") + " (No such file or directory)");
}

TEST_F(CheckIoTest, OnlyTheFailureOfTheCheckedCodeIsShown) {
  MakeFile("list");
  platform::File file;
  ASSERT_EQ(platform::OpenRead(file, At("list/NODELIST.051")), 3);  // "list" is a file
  EXPECT_EQ(support::StopCode([&] { CheckIo(log, 2, "Erase NodeDiff."); }), 2);
  EXPECT_EQ(console, "? FATAL ERROR: File not found. On: Erase NodeDiff.\n");

  console.clear();
  ASSERT_EQ(platform::OpenRead(file, dir_), 5);  // a directory is no file
  EXPECT_EQ(support::StopCode([&] { CheckIo(log, 5, "Open NodeList."); }), 5);
  EXPECT_EQ(console, "? FATAL ERROR: File access denied. On: Open NodeList.\nFile: " + dir_ +
                         " (Is a directory)\n");
}

}  // namespace
}  // namespace report
