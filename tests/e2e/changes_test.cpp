// SPDX-License-Identifier: GPL-2.0-or-later
// What each NodeDiff changed, through the built dorvane with LogChanges: the log's summary and
// lines of single changes (a real tqwNet week among them), the run's budget of them, the lines
// that are no entries, the forward destinations warned of as a chain of weeks takes one Down,
// Hold and away, and the same destinations as dorvane-cfg check and dorvane --status show
// them. Off, the run's console and log are what they always were.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string Entry(const std::string& keyword, int number, const std::string& name) {
  return keyword + "," + std::to_string(number) + "," + name + ",Somewhere,A_Sysop," +
         "-Unpublished-,33600,CM,IBN";
}

// A list of day `day` of 1997: its header with the CRC of `body`, then `body`.
Names List(unsigned day, const Names& body) {
  Names lines = {""};
  lines.insert(lines.end(), body.begin(), body.end());
  lines[0] = testgen::NodeListHeader("FidoNet", 1997, static_cast<std::uint16_t>(day),
                                     testgen::NodeListCrc(lines));
  return lines;
}

// The NodeDiff from `old` to `now`: the header replaced, then the lines both begin and end
// with copied and those between deleted and added.
Names Diff(const Names& old, const Names& now) {
  Names diff = {old[0], "D1", "A1", now[0]};
  std::size_t prefix = 1;
  while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
         old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
    ++suffix;
  }
  if (prefix > 1) {
    diff.push_back("C" + std::to_string(prefix - 1));
  }
  if (old.size() - prefix - suffix > 0) {
    diff.push_back("D" + std::to_string(old.size() - prefix - suffix));
  }
  if (now.size() - prefix - suffix > 0) {
    diff.push_back("A" + std::to_string(now.size() - prefix - suffix));
    diff.insert(diff.end(), now.begin() + static_cast<std::ptrdiff_t>(prefix),
                now.end() - static_cast<std::ptrdiff_t>(suffix));
  }
  if (suffix > 0) {
    diff.push_back("C" + std::to_string(suffix));
  }
  return diff;
}

// Writes NODELIST.045 and the NodeDiffs to each list after it, a week apart.
void WriteChain(const Scratch& scratch, const std::vector<Names>& bodies) {
  const Names first = List(45, bodies[0]);
  WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(first, true));
  Names old = first;
  for (std::size_t i = 1; i < bodies.size(); ++i) {
    const unsigned day = 45 + 7 * static_cast<unsigned>(i);
    const Names now = List(day, bodies[i]);
    WriteFile(scratch.Path("in/NODEDIFF." + testgen::DayExtension(day)),
              testgen::FileBytes(Diff(old, now)));
    old = now;
  }
}

// The log lines between `from` and the next line that begins with `to`.
Names Between(const Names& log, const std::string& from, const std::string& to) {
  const auto begin = std::find(log.begin(), log.end(), from);
  if (begin == log.end()) {
    return {"(no line " + from + ")"};
  }
  const auto end = std::find_if(begin + 1, log.end(),
                                [&](const std::string& line) { return line.starts_with(to); });
  return Names(begin + 1, end);
}

int Count(const Names& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Net 2:280 with the downlinks 2:280/10 and 2:280/11, as its entry 2:280/10 is in each week.
Names Net(const std::string& downlink) {
  Names body = {Entry("Zone", 2, "Zone_2"), Entry("Host", 280, "Net_280"),
                Entry("", 5, "This_System")};
  if (!downlink.empty()) {
    body.push_back(downlink);
  }
  body.push_back(Entry("", 11, "Other_Downlink"));
  return body;
}

// The forward of a chain to 2:280/10 and 2:280/11, as *.MSG netmail.
config::ConfigRecord ChainConfig(const Scratch& scratch, bool logChanges) {
  config::ConfigRecord record = DefaultConfig(scratch);
  record.OwnerAddress = "2:280/5";
  record.NetmailPath = scratch.Path("net", true);
  record.DeleteNodeList = true;
  record.LogChanges = logChanges;
  record.ForwardTemplate = scratch.Path("forward.txt");
  WriteFile(record.ForwardTemplate, "This week's NodeDiff.\r\n");
  fs::create_directories(record.NetmailPath);
  SetForwardEntries(record, {{"Downlink", "10", 0, false, 1}, {"Other", "2:280/11", 0, false, 1}});
  return record;
}

void WriteDownlinkChain(const Scratch& scratch) {
  WriteChain(scratch, {Net(Entry("", 10, "Downlink")), Net(Entry("Down", 10, "Downlink")),
                       Net(Entry("Hold", 10, "Downlink")), Net("")});
}

// A downlink that goes Down, then Hold, then leaves the list: each week's log tells the change
// and the run warns of the destination before it forwards to it as configured.
TEST(ListChanges, ADownlinkThatGoesDownHoldAndAwayIsWarnedOfEachWeek) {
  Scratch scratch;
  WriteDownlinkChain(scratch);
  const RunOutcome outcome = RunDorvane(scratch, ChainConfig(scratch, true));
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  const Names log = MaskedLog(scratch.Path("dorvane.log"));
  const struct {
    std::string list;
    Names changes;
    std::string warning;
  } weeks[] = {
      {"NODELIST.052",
       {"+ hh:mm:ss  NODELIST.052: 0 nodes added, 0 removed, 1 changed",
        "  hh:mm:ss    2:280/10 changed: (none) -> Down"},
       "Forward destination 2:280/10 is Down in NODELIST.052"},
      {"NODELIST.059",
       {"+ hh:mm:ss  NODELIST.059: 0 nodes added, 0 removed, 1 changed",
        "  hh:mm:ss    2:280/10 changed: Down -> Hold"},
       "Forward destination 2:280/10 is Hold in NODELIST.059"},
      {"NODELIST.066",
       {"+ hh:mm:ss  NODELIST.066: 0 nodes added, 1 removed, 0 changed",
        "  hh:mm:ss    2:280/10 removed"},
       "Forward destination 2:280/10 is not listed in NODELIST.066"},
  };
  for (const auto& week : weeks) {
    SCOPED_TRACE(week.list);
    const Names pass =
        Between(log, "~ hh:mm:ss  Next NodeList " + std::string(12, '\xFA') + " " + week.list,
                "~ hh:mm:ss  Current NodeList");
    const Names changes = Between(pass, "+ hh:mm:ss  CRC Ok.", "+ hh:mm:ss  Old NodeList");
    EXPECT_EQ(changes, week.changes);
    const Names forward = Between(pass, "+ hh:mm:ss  Process successfuly finished.", "~");
    EXPECT_EQ(forward, (Names{"! hh:mm:ss  " + week.warning, "+ hh:mm:ss  Diff forwarded to",
                              "  hh:mm:ss     10", "  hh:mm:ss     2:280/11"}));
    EXPECT_EQ(CountLines(outcome, "! WARNING: " + week.warning), 1);
  }
  EXPECT_EQ(FilesIn(scratch.Path("net")).size(), 6u);
}

// With LogChanges off the run shows and logs exactly what it always did: the same chain gives
// the same console and log as with it on, less the lines of the changes and the warnings.
TEST(ListChanges, OffTheRunIsWhatItAlwaysWas) {
  Scratch off;
  Scratch on;
  WriteDownlinkChain(off);
  WriteDownlinkChain(on);
  const RunOutcome quiet = RunDorvane(off, ChainConfig(off, false));
  const RunOutcome told = RunDorvane(on, ChainConfig(on, true));
  ASSERT_EQ(quiet.exitCode, 0) << quiet.console;
  ASSERT_EQ(told.exitCode, 0) << told.console;
  const auto isChangeLine = [](const std::string& line) {
    return line.find(" nodes added, ") != std::string::npos ||
           line.starts_with("  hh:mm:ss    2:") ||
           line.find("Forward destination ") != std::string::npos;
  };
  Names told_log = MaskedLog(on.Path("dorvane.log"));
  std::erase_if(told_log, isChangeLine);
  EXPECT_EQ(MaskedLog(off.Path("dorvane.log")), told_log);
  Names told_console = told.consoleLines;
  std::erase_if(told_console, isChangeLine);
  Names quiet_console = quiet.consoleLines;
  EXPECT_EQ(quiet_console, told_console);
  EXPECT_EQ(Count(MaskedLog(on.Path("dorvane.log")), "+ hh:mm:ss  Diff forwarded to"), 3);
}

// The changes of a real tqwNet week, as comparing the two real lists finds them.
TEST(ListChanges, ARealTqwnetWeek) {
  Scratch scratch;
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  record.LogChanges = true;
  const std::string chain = "tqwnet_nodelist/chain_2022-12-02_to_2022-12-09/";
  CopyRealData(chain + "tqwnet.336", scratch.Path("list/tqwnet.336"));
  CopyRealData(chain + "tqwnet.d43", scratch.Path("in/tqwnet.343"));
  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  Names expected = {"+ hh:mm:ss  tqwnet.343: 1 node added, 15 removed, 0 changed"};
  for (const char* node : {"109", "110", "112", "114", "118", "120", "124", "128", "133", "134",
                           "136", "139", "141", "143", "148"}) {
    expected.push_back("  hh:mm:ss    1337:3/" + std::string(node) + " removed");
  }
  expected.push_back("  hh:mm:ss    1337:3/173 added (Insomnia_City, Kalamazoo_MI_US)");
  EXPECT_EQ(
      Between(MaskedLog(scratch.Path("dorvane.log")), "+ hh:mm:ss  CRC Ok.", "+ hh:mm:ss  Process"),
      expected);
}

// A run shows at most 100 lines of single changes over all its weeks, and then how many more
// there were.
TEST(ListChanges, AtMostAHundredLinesOfChangesARun) {
  Scratch scratch;
  Names first = Net(Entry("", 10, "Downlink"));
  Names second = first;
  for (int node = 100; node < 198; ++node) {
    second.push_back(Entry("", node, "New_Node"));
  }
  Names third = second;
  for (std::size_t line = third.size() - 5; line < third.size(); ++line) {
    third[line] += ",INA:bbs.example.net";
  }
  WriteChain(scratch, {first, second, third});
  config::ConfigRecord record = DefaultConfig(scratch);
  record.LogChanges = true;
  ASSERT_EQ(RunDorvane(scratch, record).exitCode, 0);
  const Names log = MaskedLog(scratch.Path("dorvane.log"));
  const Names week = Between(log, "+ hh:mm:ss  NODELIST.059: 0 nodes added, 0 removed, 5 changed",
                             "+ hh:mm:ss  Process");
  ASSERT_EQ(week.size(), 3u);
  EXPECT_EQ(week[0], "  hh:mm:ss    2:280/193 changed: flags CM,IBN -> CM,IBN,INA:bbs.example.net");
  EXPECT_EQ(week[2], "  hh:mm:ss    ... and 3 more changes not shown");
  EXPECT_EQ(Between(log, "+ hh:mm:ss  NODELIST.052: 98 nodes added, 0 removed, 0 changed",
                    "+ hh:mm:ss  Process")
                .size(),
            98u);
}

// Lines of the new list that are no entries are counted once for the list, with the first of
// them; the entries below a Host line it damaged are not said to be removed. It is no warning:
// the old list goes, and the application reports no warning.
TEST(ListChanges, LinesThatAreNoEntriesAreCountedNotRemoved) {
  Scratch scratch;
  Names old = Net(Entry("", 10, "Downlink"));
  old.push_back(Entry("Host", 281, "Net_281"));
  old.push_back(Entry("", 1, "Under_281"));
  old.push_back(Entry("", 2, "Under_281"));
  Names damaged = old;
  damaged[5] = "Host,28l,Net_281,Somewhere,A_Sysop,-Unpublished-,33600,CM,IBN";
  damaged.insert(damaged.begin() + 3, "this is no entry");
  WriteChain(scratch, {old, damaged});
  config::ConfigRecord record = DefaultConfig(scratch);
  record.LogChanges = true;
  record.DeleteNodeList = true;
  const RunOutcome outcome = RunDorvane(scratch, record);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
  EXPECT_EQ(Between(MaskedLog(scratch.Path("dorvane.log")), "+ hh:mm:ss  CRC Ok.",
                    "+ hh:mm:ss  Old NodeList deleted."),
            (Names{"+ hh:mm:ss  NODELIST.052: 0 nodes added, 0 removed, 0 changed",
                   "! hh:mm:ss  NODELIST.052: 4 lines are not nodelist entries, first at line 5"}));
  EXPECT_TRUE(HasLine(outcome, "Process successfuly finished.")) << outcome.console;
  EXPECT_EQ(outcome.console.find("WARNING"), std::string::npos) << outcome.console;
  EXPECT_FALSE(fs::exists(scratch.Path("list/NODELIST.045")));
}

// dorvane-cfg check and dorvane --status show the destinations as the current list lists
// them, whatever LogChanges says.
TEST(ListChanges, CheckAndStatusShowEachDestination) {
  Scratch scratch;
  WriteChain(scratch, {Net(Entry("Down", 10, "Downlink"))});
  const config::ConfigRecord record = ChainConfig(scratch, false);
  WriteConfig(record, scratch.Path("dorvane.cfg"));

  RunOptions check;
  check.arguments = {"check", scratch.Path("dorvane.cfg")};
  check.workingDirectory = scratch.Path();
  const RunOutcome checked = RunBinary(DORVANE_CFG_BINARY, check);
  EXPECT_EQ(checked.exitCode, 1) << checked.console;
  EXPECT_TRUE(HasLine(checked, scratch.Path("dorvane.cfg") +
                                   ": Forward[1].Address: 2:280/10 is Down in NODELIST.045"))
      << checked.console;
  EXPECT_EQ(checked.console.find("2:280/11"), std::string::npos) << checked.console;

  RunOptions status;
  status.arguments = {"--status", "/C" + scratch.Path("dorvane.cfg")};
  status.workingDirectory = scratch.Path();
  const RunOutcome text = RunBinary(DORVANE_BINARY, status);
  EXPECT_EQ(text.exitCode, 0) << text.console;
  const std::string shown =
      "   Forward destinations:\n      2:280/10 is Down in NODELIST.045\n"
      "      2:280/11 is listed in NODELIST.045\n";
  EXPECT_NE(text.console.find(shown), std::string::npos) << text.console;
  EXPECT_TRUE(HasLine(text, "Nothing needs attention.")) << text.console;

  status.arguments.push_back("--json");
  const RunOutcome json = RunBinary(DORVANE_BINARY, status);
  RunOptions python;
  python.arguments = {"-c",
                      "import json, sys\n"
                      "for d in json.load(sys.stdin)['sections'][0]['destinations']:\n"
                      "    print(d['entry'], d['configured'], d['address'], d['listing'], "
                      "d['boss'])"};
  python.stdinText = json.console;
  const RunOutcome parsed = RunBinary("/usr/bin/python3", python);
  EXPECT_EQ(parsed.console, "1 10 2:280/10 down None\n2 2:280/11 2:280/11 listed None\n")
      << json.console;
}

}  // namespace
}  // namespace e2e
