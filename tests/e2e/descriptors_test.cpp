// SPDX-License-Identifier: GPL-2.0-or-later
// The programs a run starts (the unpacker, the NodeList compiler) get the console and nothing
// else of the run: no descriptor of the log, the NodeList or the NodeDiff it holds open, and
// no second copy of the console pipe.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The descriptors in a listing of `ls -l /proc/self/fd`: number and what it points to.
std::map<int, std::string> Descriptors(const std::string& listing) {
  static const std::regex entry(R"( (\d+) -> (.*)$)");
  std::map<int, std::string> found;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, entry)) {
      found[std::stoi(match[1])] = match[2];
    }
  }
  return found;
}

// Every descriptor of the listing above the standard three must be neither a file of the
// scratch tree nor a second copy of the console pipes the harness gave the run (the child's
// standard input and standard error are those pipes; its standard output is the listing).
void ExpectOnlyTheConsole(const Scratch& scratch, const std::string& listingFile) {
  SCOPED_TRACE(listingFile);
  const std::string listing = ReadFile(scratch.Path(listingFile));
  const std::map<int, std::string> descriptors = Descriptors(listing);
  ASSERT_TRUE(descriptors.count(0) == 1 && descriptors.count(2) == 1) << listing;
  for (const auto& [number, target] : descriptors) {
    if (number <= 2) {
      continue;
    }
    EXPECT_NE(target.rfind(scratch.root.string(), 0), 0u) << number << " -> " << target;
    EXPECT_NE(target, descriptors.at(0)) << number << " -> " << target;
    EXPECT_NE(target, descriptors.at(2)) << number << " -> " << target;
  }
}

TEST(Descriptors, ProgramsTheRunStartsGetNoneOfItsFiles) {
  if (!HaveZip()) {
    GTEST_SKIP() << kZipNeeded;
  }
  Scratch scratch;
  config::ConfigRecord record = DefaultConfig(scratch);
  // The unpacker is found in the working directory: a script that lists its descriptors
  // and hands over to the real unzip.
  WriteFile(scratch.Path("fdlist"),
            "#!/bin/sh\nls -l /proc/self/fd >unpacker.fds\nexec /usr/bin/unzip \"$@\"\n");
  fs::permissions(scratch.Path("fdlist"), fs::perms::owner_exec, fs::perm_options::add);
  record.ArchiverName[0] = "fdlist";
  record.ArchiverSwitches[0] = "-o -qq";
  record.ArchiverSignature[0] = "504B0304";
  record.CompilerCommand = "ls -l /proc/self/fd >compiler.fds";

  const testgen::NodeListText list = testgen::GenerateNodeList(41, 300, 1997, 45);
  const testgen::WeeklyStep step = testgen::NextWeek(list, 42, 3);
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(list.lines, true));
  WriteFile(scratch.Path("pack/NODEDIFF.052"), testgen::FileBytes(step.diff));
  const std::string zip =
      "cd '" + scratch.Path("pack") + "' && /usr/bin/zip -q -X ../in/NODEDIFF.Z52 NODEDIFF.052";
  ASSERT_EQ(std::system(zip.c_str()), 0) << zip;

  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  ASSERT_EQ(ReadFile(scratch.Path("list/NODELIST.052")), testgen::FileBytes(step.next.lines));
  ExpectOnlyTheConsole(scratch, "unpacker.fds");
  ExpectOnlyTheConsole(scratch, "compiler.fds");
}

}  // namespace
}  // namespace e2e
