// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The scratch tree of the disposal unit tests: a NodeDiff directory, a move directory and a
// log, a Run set up on them with the console captured. Tests that need a full or read-only disk
// mount a small tmpfs (support/tmpfs.h, root only).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/iocodes.h"
#include "platform/memory.h"
#include "report/report.h"
#include "state/run.h"
#include "support/files.h"
#include "support/log.h"
#include "support/scratch.h"
#include "support/stop.h"
#include "support/tmpfs.h"

namespace disposal::testing {

namespace fs = std::filesystem;

class DisposalTest : public support::ScratchTest {
 protected:
  void SetUp() override {
    root = scratch_.root;
    in = root / "in";
    moved = root / "moved";
    fs::create_directory(in);
    fs::create_directory(moved);
    run.config.NodeDiffPath = in.string() + "/";
    run.config.MoveDiffPath = moved.string() + "/";
    run.sectionDiffName = "NODEDIFF";
    run.nextExtension = "052";
    platform::SetConsoleForTest(&console, false);
    run.log.enabled = true;
    ASSERT_EQ(platform::Create(run.log.file, (root / "test.log").string()), platform::kIoOk);
  }

  void TearDown() override {
    report::CloseLog(run.log);
    platform::SetConsoleForTest(nullptr, false);
    platform::SetLargestFreeBlockForTest(std::nullopt);
  }

  // The log's lines, the time masked as hh:mm:ss.
  std::vector<std::string> LogLines() const { return support::MaskedLog(root / "test.log"); }

  fs::path root;
  fs::path in;
  fs::path moved;
  std::string console;
  state::Run run;
};

}  // namespace disposal::testing
