// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// For the unit tests of the engine and the turnover: a scratch NodeList directory with an old
// list and a NodeDiff, the three pipeline files opened as pairing leaves them, and the console
// and log captured.
#include <filesystem>
#include <string>
#include <vector>

#include "apply/pairing.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/iocodes.h"
#include "platform/paths.h"
#include "report/report.h"
#include "state/run.h"
#include "support/scratch.h"
#include "text/textfile.h"

namespace apply {

// Lines joined with CR LF, each line ended.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

class ApplyScratch : public support::ScratchTest {
 protected:
  void SetUp() override {
    platform::SetConsoleForTest(&console_, false);
    run_.config.NodeListPath = dir_;
    run_.config.NodeDiffPath = dir_;
    // A turnover notes its erasures in the pending record; it belongs in the scratch tree,
    // not in the directory the test binary runs in.
    std::filesystem::create_directory(At("flags"));
    run_.config.FlagPath = At("flags/");
    run_.config.CheckCrc = true;
    run_.sectionListName = "NODELIST";
    run_.sectionDiffName = "NODEDIFF";
    run_.currentExtension = "045";
    run_.nextExtension = "052";
    platform::SetClockForTest(platform::DateTime{2024, 2, 21, 3, 12, 34, 56, 0});
    report::OpenLog(run_.log, true, At("test.log"), "");
    logStart_ = Contents("test.log").size();
  }
  void TearDown() override {
    for (text::TextFile* file : {&run_.nodeListFile, &run_.nodeDiffFile, &run_.newNodeListFile}) {
      if (text::IsOpen(*file)) {
        (void)text::CloseText(*file);
      }
    }
    report::CloseLog(run_.log);
    platform::SetConsoleForTest(nullptr, false);
    platform::SetClockForTest(std::nullopt);
  }

  // Writes NODELIST.045 and NODEDIFF.052 and opens the three files as pairing leaves them:
  // the old list at its first line, the NodeDiff after its first line, the new list created
  // under its temporary name.
  // `diffName` is the NodeDiff's path inside the scratch directory.
  void Pair(const std::string& oldList, const std::string& diff,
            const std::string& diffName = "NODEDIFF.052") {
    MakeFile("NODELIST.045", oldList);
    MakeFile(diffName, diff);
    text::AssignText(run_.nodeListFile, At("NODELIST.045"));
    ASSERT_EQ(text::OpenTextRead(run_.nodeListFile), platform::kIoOk);
    text::AssignText(run_.nodeDiffFile, At(diffName));
    ASSERT_EQ(text::OpenTextRead(run_.nodeDiffFile), platform::kIoOk);
    std::string first;
    ASSERT_EQ(text::ReadLine(run_.nodeDiffFile, first), platform::kIoOk);
    run_.newNodeListName = At("NODELIST.052");
    text::AssignText(run_.newNodeListFile, TemporaryNodeListName(run_.newNodeListName));
    ASSERT_EQ(text::CreateText(run_.newNodeListFile), platform::kIoOk);
  }

  // The new list as written so far under its temporary name.
  std::string Written() {
    EXPECT_EQ(text::FlushText(run_.newNodeListFile), platform::kIoOk);
    return Contents(platform::NamePart(TemporaryNodeListName(run_.newNodeListName)));
  }

  // The log lines written since the test began; the clock stands at 12:34:56.
  std::string Log() { return Contents("test.log").substr(logStart_); }

  state::Run run_;
  std::string console_;
  std::size_t logStart_ = 0;
};

}  // namespace apply
