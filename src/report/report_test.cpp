// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/stop.h"

namespace report {
namespace {

namespace fs = std::filesystem;

// Compares the text that reporting leaves in the log and on the console with exact strings. The
// formatting helpers are called directly; the other tests share a fixture that captures the
// console in a string and names a log in the scratch directory. Where log lines are compared, the
// clock is set first, since header and lines both take their time from it.
TEST(TwoDigits, PadsSingleDigits) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(59), "59");
  EXPECT_EQ(TwoDigits(100), "100");
}

TEST(RunHeader, YearModuloHundredWithoutLeadingZero) {
  EXPECT_EQ(RunHeader(1994, 9, 5, 1), "----------  Mon 5 Sep 94, Dorvane 1.02ba/2");
  // 2005 % 100 is 5, and the year does not go through TwoDigits, so no zero is added.
  EXPECT_EQ(RunHeader(2005, 9, 5, 1), "----------  Mon 5 Sep 5, Dorvane 1.02ba/2");
  // Day 0 is Sunday, while months count from 1: month 12 reads index 11.
  EXPECT_EQ(RunHeader(2026, 12, 20, 0), "----------  Sun 20 Dec 26, Dorvane 1.02ba/2");
}

class ReportTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    platform::SetConsoleForTest(&console, false);
    logFile = At("test.log");
  }
  void TearDown() override {
    CloseLog(log);
    // The platform holds the address of this fixture's string, so it is released before the
    // fixture goes away.
    platform::SetConsoleForTest(nullptr, false);
    platform::SetClockForTest(std::nullopt);
  }
  std::string LogText() {
    // Closes the log, so a test calls this after its last LogLine.
    CloseLog(log);
    return support::ReadFile(logFile);
  }
  std::string console;
  std::string logFile;
  Log log;
};

TEST_F(ReportTest, LogLinesCarryMarkAndTime) {
  platform::DateTime time;
  time.year = 1994;
  time.month = 9;
  time.day = 5;
  time.dayOfWeek = 1;
  time.hour = 9;
  time.minute = 5;
  time.second = 7;
  platform::SetClockForTest(time);
  OpenLog(log, true, logFile, "");
  LogLine(log, kMarkProgress, "CRC Ok.");
  time.hour = 23;
  time.minute = 59;
  time.second = 59;
  // LogLine asks the clock at each call: the second line gets the new time, the header keeps that
  // of OpenLog.
  platform::SetClockForTest(time);
  LogLine(log, kMarkWarning, "\xFA");  // CP437 bytes reach the log unchanged
  EXPECT_EQ(LogText(),
            "\r\n----------  Mon 5 Sep 94, Dorvane 1.02ba/2\r\n+ 09:05:07  CRC Ok.\r\n"
            "! 23:59:59  \xFA\r\n");
}

TEST_F(ReportTest, LogNameIsCompleted) {
  // A program directory long enough that the completed name passes the field's 40 characters.
  const fs::path dir = scratch_.root;
  // The directory's name has 34 characters and "/dorvane.log" 12, so 46 are reached even without
  // the scratch path.
  const fs::path deep = dir / "a-program-directory-of-some-length";
  fs::create_directories(deep);
  struct Case {
    std::string logFile;
    std::string programDirectory;
    std::string expected;
  };
  const Case cases[] = {
      {dir.string() + "/", "", dir.string() + "/dorvane.log"},
      {"", dir.string() + "/", dir.string() + "/dorvane.log"},
      {(dir / "RUN.LOG").string(), dir.string() + "/", (dir / "RUN.LOG").string()},
      {"", deep.string() + "/", (deep / "dorvane.log").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logFile + " in " + c.programDirectory);
    EXPECT_EQ(CompleteLogName(c.logFile, c.programDirectory, ""), c.expected);
    // OpenLog completes the name with the build's own log directory, so the expected names hold
    // only in a build that has none.
    if (platform::BuildDefaults().logDirectory.empty()) {
      OpenLog(log, true, c.logFile, c.programDirectory);
      EXPECT_EQ(log.name, c.expected);
      EXPECT_TRUE(fs::exists(c.expected));
      CloseLog(log);
    }
  }
  // An installed build's log directory takes the program's directory's place, and only that.
  const std::string installed = (deep / "log/").string();
  EXPECT_EQ(CompleteLogName("", "/usr/bin/", installed), installed + "dorvane.log");
  EXPECT_EQ(CompleteLogName(dir.string() + "/", "/usr/bin/", installed),
            dir.string() + "/dorvane.log");
  EXPECT_EQ(CompleteLogName("RUN.LOG", "/usr/bin/", installed), "RUN.LOG");
}

// A new log is readable by its owner and its group, less the umask; a log that is there keeps
// the permissions it has.
TEST_F(ReportTest, ANewLogIsTheOwnersAndTheGroupsToRead) {
  // The log is created with mode 0640: umask 022 takes nothing from it, 077 leaves 0600.
  const struct {
    mode_t umask;
    fs::perms expected;
  } cases[] = {
      {022, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {077, fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& c : cases) {
    // The umask belongs to the whole process, so the old one is put back before the check.
    const mode_t before = ::umask(c.umask);
    // The creation mode counts only for a new file, so the log of the round before has to go.
    fs::remove(logFile);
    OpenLog(log, true, logFile, "");
    CloseLog(log);
    ::umask(before);
    EXPECT_EQ(fs::status(logFile).permissions(), c.expected) << std::oct << c.umask;
  }
  // Read permission for others is a bit that 0640 lacks; finding it afterwards shows that OpenLog
  // kept the mode.
  fs::permissions(logFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
  OpenLog(log, true, logFile, "");
  CloseLog(log);
  EXPECT_EQ(fs::status(logFile).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST_F(ReportTest, WarningSetsTheFlagAndTheReportSaysSo) {
  OpenLog(log, true, logFile, "");
  ReportSuccess(log);
  Warning(log, "Calculated and real CRC are differs.");
  ReportSuccess(log);
  // ReportSuccess reads the flag without clearing it.
  EXPECT_TRUE(log.warningFlag);
  EXPECT_EQ(console,
            "Process successfuly finished.\n! WARNING: Calculated and real CRC are differs.\n"
            "Process finished with warning(s).\n");
}

TEST_F(ReportTest, FatalErrorStartsOnAFreshLineWhenItDoesNotFit) {
  EXPECT_EQ(support::StopCode([&] { FatalError(log, "Short.", 1); }), 1);
  // The second text has 32 characters; with the 16 of kPrefixRoom it needs 48 columns, more than
  // the dots leave, so the line is ended first. "Short." needs only 22.
  platform::ConsoleWrite(std::string(74, '.'));
  EXPECT_EQ(support::StopCode([&] { FatalError(log, "Error creating a semaphore file.", 1); }), 1);
  EXPECT_EQ(console, "? FATAL ERROR: Short.\n" + std::string(74, '.') +
                         "\n? FATAL ERROR: Error creating a semaphore file.\n");
}

}  // namespace
}  // namespace report
