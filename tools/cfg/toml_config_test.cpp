// SPDX-License-Identifier: GPL-2.0-or-later
#include "cfg/toml_config.h"

#include <gtest/gtest.h>

#include <string>

#include "config/toml.h"

namespace cfgtool {
namespace {

// Runs the text of ExampleToml through config::RecordFromToml and checks the record that comes
// out. The first test wants neither errors nor warnings and then samples values; the second edits
// two settings in the text and checks that the record follows.
TEST(ExampleToml, BuildsWithoutWarnings) {
  const config::TomlResult result = config::RecordFromToml(ExampleToml(), "example.toml");
  // The problems are gathered into one string, so a failing comparison prints them all at once.
  std::string problems;
  for (const config::Problem& problem : result.errors) {
    problems += config::FormatProblem("example.toml", problem) + "\n";
  }
  for (const config::Problem& problem : result.warnings) {
    problems += config::FormatProblem("example.toml", problem) + " (warning)\n";
  }
  EXPECT_EQ(problems, "");
  const config::ConfigRecord& record = result.record;
  // The record holds the name in CP437, where \x81 is the u with umlaut.
  EXPECT_EQ(record.SysopName, "J\x81rgen Beispiel");
  EXPECT_EQ(record.SectionCount, 1);
  EXPECT_EQ(record.SectionNodeList[0], "NODELIST");
  EXPECT_EQ(record.SectionNodeDiff[0], "NODEDIFF");
  EXPECT_EQ(record.ArchiverName[0], "unzip");
  EXPECT_EQ(record.ArchiverSignature[0], "504B0304");
  // A forward entry of each kind: node and point, with and without the template.
  EXPECT_EQ(record.ForwardCount, 4);
  EXPECT_EQ(record.ForwardAddress[0], "2:2448/1001");
  EXPECT_TRUE(record.ForwardSendTemplate[0]);
  EXPECT_EQ(record.ForwardAddress[1], "1002");
  EXPECT_EQ(record.ForwardAttribute[1], 0x0002);
  EXPECT_FALSE(record.ForwardSendTemplate[1]);
  EXPECT_EQ(record.ForwardAddress[2], "2:2448/1000.1");
  EXPECT_TRUE(record.ForwardSendTemplate[2]);
  EXPECT_EQ(record.ForwardAddress[3], "2:2448/1003.7");
  EXPECT_FALSE(record.ForwardSendTemplate[3]);
  EXPECT_EQ(record.ForwardSections[3], 0x0001);
  EXPECT_TRUE(record.LogEnabled);
  EXPECT_TRUE(record.CheckCrc);
}

// The settings of the extension block stand in the example, off, where a sysop turns them on.
TEST(ExampleToml, ShowsTheExtensionSettingsOff) {
  // EXPECT_TRUE does not stop the test, so the record is returned even when there were errors.
  const auto built = [](const std::string& text) {
    const config::TomlResult result = config::RecordFromToml(text, "example.toml");
    EXPECT_TRUE(result.errors.empty());
    return result.record;
  };
  std::string example = ExampleToml();
  EXPECT_FALSE(built(example).PairByHeader);
  EXPECT_FALSE(built(example).ImportFullLists);
  for (const std::string key : {"PairByHeader", "ImportFullLists"}) {
    // The newlines on both sides make the search match only a whole uncommented line.
    const std::string off = "\n" + key + " = false\n";
    const std::size_t at = example.find(off);
    // This has to be an ASSERT: replace at npos would throw.
    ASSERT_NE(at, std::string::npos) << key;
    example.replace(at, off.size(), "\n" + key + " = true\n");
  }
  const config::ConfigRecord record = built(example);
  EXPECT_TRUE(record.PairByHeader);
  EXPECT_TRUE(record.ImportFullLists);
}

}  // namespace
}  // namespace cfgtool
