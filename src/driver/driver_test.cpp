#include "driver/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/console.h"
#include "report/report.h"
#include "state/run.h"
#include "support/files.h"
#include "support/scratch.h"
#include "support/tmpfs.h"
#include "text/textfile.h"

namespace driver {
namespace {

namespace fs = std::filesystem;

const std::string kClosing = "\nThank you for using Dorvane !\n";

void Touch(const fs::path& path) {
  support::WriteFile(path, "");
}

// A run in the middle of a pass: log open, busy flag and freeze request held, the new NodeList
// half written under its temporary name.
class ExitProcedureTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    root = scratch_.root;
    in = root / "in";
    fs::create_directory(in);
    fs::create_directory(root / "flags");
    platform::SetConsoleForTest(&console, false);
    run.config.NodeDiffPath = in.string() + "/";
    run.config.FlagPath = (root / "flags").string() + "/";
    run.config.FreezeSemaphore = "dorvane.frz";
    run.sectionDiffName = "NODEDIFF";
    report::OpenLog(run.log, true, (root / "test.log").string(), "");
    Touch(root / "flags" / "dorvane.bsy");
    run.busyFlagCreated = true;
    Touch(root / "flags" / "dorvane.frz");
    run.guardPassed = true;
    text::AssignText(run.newNodeListFile, (root / "NODELIST.tmp").string());
    ASSERT_EQ(text::CreateText(run.newNodeListFile), 0);
    ASSERT_EQ(text::WriteLine(run.newNodeListFile, ";A partial list"), 0);
  }
  void TearDown() override { platform::SetConsoleForTest(nullptr, false); }
  // Makes the NodeDiff directory read-only with an unpacked copy in it (root only).
  bool UnpackedCopyThatCannotBeErased() {
    tmpfs = std::make_unique<support::SmallTmpfs>(in, "64k");
    if (!tmpfs->mounted) {
      return false;
    }
    Touch(in / "NODEDIFF.052");
    run.diffUnpacked = true;
    return tmpfs->RemountReadOnly();
  }
  void ExpectEverythingReleased() {
    EXPECT_FALSE(fs::exists(root / "NODELIST.tmp"));
    EXPECT_FALSE(text::IsOpen(run.newNodeListFile));
    EXPECT_FALSE(fs::exists(root / "flags" / "dorvane.bsy"));
    EXPECT_FALSE(fs::exists(root / "flags" / "dorvane.frz"));
    EXPECT_FALSE(platform::IsOpen(run.log.file));
    ASSERT_GE(console.size(), kClosing.size());
    EXPECT_EQ(console.substr(console.size() - kClosing.size()), kClosing);
  }

  fs::path root;
  fs::path in;
  std::unique_ptr<support::SmallTmpfs> tmpfs;  // unmounted before the scratch directory goes
  std::string console;
  state::Run run;
};

TEST_F(ExitProcedureTest, ReleasesEverythingOnceAndKeepsTheExitCode) {
  int exitCode = 3;
  ExitProcedure(run, exitCode);
  EXPECT_EQ(exitCode, 3);
  ExpectEverythingReleased();

  const std::string before = console;
  ExitProcedure(run, exitCode);
  EXPECT_EQ(console, before);
}

TEST_F(ExitProcedureTest, UnpackedCopyThatCannotBeErasedIsFatalAndTheCleanUpGoesOn) {
  if (!UnpackedCopyThatCannotBeErased()) {
    GTEST_SKIP() << "no read-only tmpfs: " << tmpfs->whyNot;
  }
  int exitCode = 0;
  ExitProcedure(run, exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(console.find("? FATAL ERROR: Can't delete unpacked NodeDiff.\n"), std::string::npos)
      << console;
  EXPECT_NE(support::ReadFile(root / "test.log").find("  Can't delete unpacked NodeDiff.\r\n"),
            std::string::npos);
  ExpectEverythingReleased();
}

}  // namespace
}  // namespace driver
