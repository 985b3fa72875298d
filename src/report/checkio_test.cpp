#include "report/checkio.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "report/stop.h"

namespace report {
namespace {

TEST(IoMessage, KnownAndUnknownCodes) {
  EXPECT_EQ(IoMessage(2), "File not found.");
  EXPECT_EQ(IoMessage(100), "Disk read error.");
  EXPECT_EQ(IoMessage(158), "Sector Not Found.");
  EXPECT_EQ(IoMessage(214), "Collection overflow error.");
  EXPECT_EQ(IoMessage(8), "Internal error number 8. Please contact to Quorvix Inc !");
}

// The codes that file operations on Linux give (the errno table of the platform layer) are the
// messages a sysop actually reads.
TEST(IoMessage, CodesOfFileOperations) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {3, "Path not found."},
      {4, "Too many open files."},
      {5, "File access denied."},
      {6, "Invalid file handle."},
      {17, "Cannot rename across drives."},
      {101, "Disk write error."},
      {103, "File not open."},
      {150, "Disk is write-protected."},
      {12, "Invalid file access code."},
      {162, "Hardware failure."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IoMessage(c.code), c.message) << "code " << c.code;
  }
}

class CheckIoTest : public testing::Test {
 protected:
  void SetUp() override { platform::SetConsoleForTest(&console, false); }
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }
  std::string console;
  Log log;
};

TEST_F(CheckIoTest, SuccessSaysNothing) {
  CheckIo(log, 0, "Create busy flag.");
  EXPECT_EQ(console, "");
}

TEST_F(CheckIoTest, FailureStopsWithItsCode) {
  try {
    CheckIo(log, 3, "Create busy flag.");
    FAIL() << "CheckIo returned";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.exitCode, 3);
  }
  EXPECT_EQ(console, "? FATAL ERROR: Path not found. On: Create busy flag.\n");
}

TEST_F(CheckIoTest, UnknownCodeAndEmptyOperation) {
  EXPECT_THROW(CheckIo(log, 8, ""), Stop);
  EXPECT_EQ(console, "? FATAL ERROR: Internal error number 8. Please contact to Quorvix Inc !\n");
}

}  // namespace
}  // namespace report
