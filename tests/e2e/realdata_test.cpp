// SPDX-License-Identifier: GPL-2.0-or-later
// Real tqwNet NodeLists and NodeDiffs through the built dorvane: every weekly step whose list
// header names the network applies with a good CRC and gives the real next list.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// One week of real data: the list, the NodeDiff issued seven days later, and the next list,
// all in one folder of the real data.
struct RealStep {
  std::string folder;    // e.g. tqwnet_nodelist/chain_2022-11-25_to_2022-12-02
  std::string oldList;   // tqwnet.329
  std::string diff;      // tqwnet.d36
  std::string nextList;  // tqwnet.336
  std::string nextExtension;
};

// Test names and failure reports show the step by its files.
void PrintTo(const RealStep& step, std::ostream* out) {
  *out << step.folder << ": " << step.oldList << " + " << step.diff << " -> " << step.nextList;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) {
    fields.push_back(field);
  }
  return fields;
}

// The day number and the year of a header such as ";A tqwnet Nodelist for Friday, November
// 25, 2022 -- Day number 329 : 26566"; false for a header without the network name.
bool HeaderDay(const std::string& header, unsigned& year, unsigned& day) {
  if (header.rfind(";A tqwnet Nodelist for ", 0) != 0) {
    return false;
  }
  std::istringstream words(header);
  std::vector<std::string> word;
  for (std::string w; words >> w;) {
    word.push_back(w);
  }
  if (word.size() < 12) {
    return false;
  }
  year = static_cast<unsigned>(std::stoul(word[7]));
  day = static_cast<unsigned>(std::stoul(word[11]));
  return true;
}

std::string ThreeDigits(unsigned number) {
  std::string text = std::to_string(number);
  while (text.size() < 3) {
    text.insert(text.begin(), '0');
  }
  return text;
}

// The weekly steps listed in the manifest: a NodeDiff that applies to a list of its folder
// whose day number, plus seven, ends in the NodeDiff's two digits, with that next list there.
std::vector<RealStep> WeeklySteps() {
  std::vector<RealStep> steps;
  std::ifstream manifest(RealDataPath("MANIFEST.tsv"));
  for (std::string line; std::getline(manifest, line);) {
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 13 || f[1] != "nodediff" || f[0].rfind("tqwnet_nodelist/", 0) != 0) {
      continue;
    }
    unsigned year = 0;
    unsigned day = 0;
    if (!HeaderDay(f[12], year, day)) {
      continue;
    }
    const fs::path diffPath(f[0]);
    const std::string diffName = diffPath.filename().string();  // tqwnet.dNN
    const unsigned daysInYear = year % 4 == 0 ? 366 : 365;
    unsigned next = day + 7;
    if (next > daysInYear) {
      next -= daysInYear;
    }
    const std::string nextExtension = ThreeDigits(next);
    if (diffName != "tqwnet.d" + nextExtension.substr(1)) {
      continue;
    }
    RealStep step{diffPath.parent_path().string(), "tqwnet." + ThreeDigits(day), diffName,
                  "tqwnet." + nextExtension, nextExtension};
    if (!fs::exists(RealDataPath(step.folder + "/" + step.oldList)) ||
        !fs::exists(RealDataPath(step.folder + "/" + step.nextList))) {
      continue;
    }
    steps.push_back(step);
  }
  return steps;
}

class RealTqwnetStep : public ::testing::TestWithParam<RealStep> {};

TEST_P(RealTqwnetStep, AppliesWithGoodCrcAndGivesTheRealNextList) {
  const RealStep& step = GetParam();
  Scratch scratch;
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  CopyRealData(step.folder + "/" + step.oldList, scratch.Path("list/" + step.oldList));
  // The network names its NodeDiffs with a letter; the plain day number is what is applied.
  CopyRealData(step.folder + "/" + step.diff, scratch.Path("in/tqwnet." + step.nextExtension));

  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_TRUE(HasLine(outcome, "Process successfuly finished.")) << outcome.console;
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_NE(std::find(log.begin(), log.end(), "+ hh:mm:ss  CRC Ok."), log.end());

  std::string real = ReadFile(RealDataPath(step.folder + "/" + step.nextList));
  ASSERT_FALSE(real.empty());
  ASSERT_EQ(real.back(), '\x1A');
  real.pop_back();  // the new list, as written, carries no Ctrl-Z
  EXPECT_EQ(ReadFile(scratch.Path("list/" + step.nextList)), real);
  EXPECT_FALSE(fs::exists(scratch.Path("list/" + step.oldList)));
  EXPECT_FALSE(fs::exists(scratch.Path("in/tqwnet." + step.nextExtension)));
}

std::string StepName(const ::testing::TestParamInfo<RealStep>& info) {
  std::string name = fs::path(info.param.folder).filename().string() + "_" + info.param.diff;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Weekly, RealTqwnetStep, ::testing::ValuesIn(WeeklySteps()), StepName);

// The steps that matter most are found in the manifest: a change in the folder's layout must
// not leave the test above without them.
TEST(RealTqwnet, ManifestHoldsTheYearEndStep) {
  const std::vector<RealStep> steps = WeeklySteps();
  const bool yearEnd = std::any_of(steps.begin(), steps.end(), [](const RealStep& step) {
    return step.oldList == "tqwnet.360" && step.nextList == "tqwnet.002";
  });
  EXPECT_TRUE(yearEnd);
}

}  // namespace
}  // namespace e2e
