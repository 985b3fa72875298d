// SPDX-License-Identifier: GPL-2.0-or-later
// dorvane-list, the built program: its command line, lookups in a list named and in the current
// lists of the configured sections (found as a run finds them, and never written), the changes
// between two real lists, and the JSON of a real list as python3 reads it back.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gen/nodelist_gen.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kFidoNet2014 = "node-fidonet-nodelist/NODELIST.122";

RunOutcome List(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  options.separateErrors = true;
  return RunBinary(DORVANE_LIST_BINARY, options);
}

// Help and the version on standard output; a command line that is not understood on standard
// error with the usage, and exit code 64, as dorvane and dorvane-cfg have it.
TEST(ListProgram, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;  // its beginning
    std::string errors;  // its beginning
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: dorvane-list lookup [-c FILE] ADDRESS", ""},
      {{"-h"}, 0, "usage: dorvane-list", ""},
      {{"--version"}, 0, "dorvane-list 1.02ba/2\n", ""},
      {{}, 64, "", "usage: dorvane-list"},
      {{"lookup"}, 64, "", "dorvane-list: lookup needs an address\nusage:"},
      {{"lookup", "2:280"}, 64, "", "dorvane-list: 2:280 is not an address"},
      {{"lookup", "2:280/1", "2:280/2"}, 64, "", "dorvane-list: lookup takes one address\n"},
      {{"lookup", "--list"}, 64, "", "dorvane-list: option --list needs a file name\n"},
      {{"lookup", "-x", "2:280/1"}, 64, "", "dorvane-list: unknown option -x\n"},
      {{"changes", "a"}, 64, "", "dorvane-list: changes takes two lists\n"},
      {{"json"}, 64, "", "dorvane-list: json takes one list\n"},
      {{"show", "2:280/1"}, 64, "", "dorvane-list: unknown command show\n"},
  };
  for (const Case& c : cases) {
    const RunOutcome outcome = List(c.arguments);
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.console.substr(0, c.output.size()), c.output) << outcome.console;
    EXPECT_EQ(outcome.errors.substr(0, c.errors.size()), c.errors) << outcome.errors;
  }
}

// A node, a host's own entry and an address the list does not hold, in a real list named.
TEST(ListProgram, LooksUpInAListNamed) {
  const std::string list = RealDataPath(kFidoNet2014);
  const RunOutcome node = List({"lookup", "--list", list, "2:5020/830"});
  EXPECT_EQ(node.exitCode, 0) << node.errors;
  EXPECT_EQ(node.console,
            "2:5020/830 in NODELIST.122, line 1407\n"
            "  keyword   (none)\n"
            "  name      TITANIC_Station_IP\n"
            "  location  Moscow\n"
            "  sysop     Denis_Nikolayev\n"
            "  phone     -Unpublished-\n"
            "  speed     300\n"
            "  flags     MO,CM,IBN,IFC,INA:830.ru\n"
            "  zone      2:2/0 Eur_(122), Ward_Dossche\n"
            "  region    2:50/0 Russia, Alex_Barinov\n"
            "  host      2:5020/0 NET_Moscow_Russia_(25/04/2014), Andrey_Frolov\n"
            "  hub       2:5020/274 Q_Soft_Underground_System, Garry_Tomkin\n");
  EXPECT_EQ(node.errors, "");

  const RunOutcome host = List({"lookup", "--list", list, "2:5020/0"});
  EXPECT_EQ(host.exitCode, 0);
  EXPECT_EQ(host.console.substr(0, host.console.find('\n')), "2:5020/0 in NODELIST.122, line 1404");
  EXPECT_NE(host.console.find("  keyword   Host\n"), std::string::npos) << host.console;
  EXPECT_EQ(host.console.find("  host "), std::string::npos) << host.console;  // itself

  const RunOutcome unknown = List({"lookup", "--list", list, "2:5020/9876"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.console, "2:5020/9876 is not listed in NODELIST.122\n");

  const RunOutcome missing = List({"lookup", "--list", list + ".gone", "2:5020/830"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.errors.substr(0, missing.errors.find('\n')),
            "dorvane-list: " + list + ".gone: File not found.");
}

// A point list of the Boss form, in CP437, beside the FidoNet list: two sections of a
// configuration, each current list found as a run finds it (the newest by its header).
struct TwoSections {
  Scratch scratch;
  config::ConfigRecord record;

  TwoSections() : record(DefaultConfig(scratch)) {
    record.SectionCount = 3;
    record.SectionNodeList[1] = "POINTS";
    record.SectionNodeDiff[1] = "PNTDIFF";
    record.SectionNodeList[2] = "NOLIST";
    record.SectionNodeDiff[2] = "NODIFF";
    WriteConfig(record, scratch.Path("dorvane.cfg"));
    CopyRealData(kFidoNet2014, scratch.Path("list/NODELIST.122"));
    WriteFile(scratch.Path("list/NODELIST.115"),
              testgen::NodeListHeader("FidoNet", 2014, 115, 0) + "\r\n,1,Old,Place,S,P,300\r\n");
    WriteFile(scratch.Path("list/POINTS.122"),
              testgen::NodeListHeader("FidoNet", 2014, 122, 0) +
                  "\r\nBoss,2:5020/830\r\n,1,M\x81ller_Point,Z\x81rich,Hans_M\x81ller,"
                  "-Unpublished-,300,IBN\r\n\x1a");
  }
};

TEST(ListProgram, LooksUpInTheCurrentListsOfTheConfiguredSections) {
  TwoSections tree;
  const TreeState before = StateOf(tree.scratch.root);
  const RunOutcome point = List({"lookup", "-c", tree.scratch.Path("dorvane.cfg"), "2:5020/830.1"});
  EXPECT_EQ(point.exitCode, 0) << point.errors;
  EXPECT_EQ(point.console,
            "2:5020/830.1 in POINTS.122, line 3\n"
            "  keyword   (none)\n"
            "  name      M\u00fcller_Point\n"
            "  location  Z\u00fcrich\n"
            "  sysop     Hans_M\u00fcller\n"
            "  phone     -Unpublished-\n"
            "  speed     300\n"
            "  flags     IBN\n"
            "  boss      2:5020/830\n");
  // The third section has no list: said as a run says it, and the others are still read.
  EXPECT_EQ(point.errors,
            "dorvane-list: section 3 (NOLIST): Can't find a NodeList file.\n"
            "  Searched: " +
                tree.scratch.Path("list", true) + " for NOLIST.NNN (NNN a day number)\n");

  // $DORVANE_CONFIG names the configuration as it does for dorvane.
  const RunOutcome node =
      List({"lookup", "2:5020/830"}, {"DORVANE_CONFIG=" + tree.scratch.Path("dorvane.cfg")});
  EXPECT_EQ(node.exitCode, 0) << node.errors;
  EXPECT_EQ(node.console.substr(0, node.console.find('\n')),
            "2:5020/830 in NODELIST.122, line 1407");

  // Not listed in the lists read, but one section has none: the answer is not sure.
  const RunOutcome unknown = List({"lookup", "-c", tree.scratch.Path("dorvane.cfg"), "2:5020/9"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.console, "2:5020/9 is not listed in NODELIST.122, POINTS.122\n");

  const RunOutcome noConfig = List({"lookup", "-c", tree.scratch.Path("none.cfg"), "2:5020/9"});
  EXPECT_EQ(noConfig.exitCode, 2);
  EXPECT_EQ(noConfig.console, "");
  EXPECT_EQ(noConfig.errors.substr(0, noConfig.errors.find('\n')),
            "? FATAL ERROR: Configuration file not found.");

  EXPECT_EQ(StateOf(tree.scratch.root), before);  // nothing written, nothing touched
}

// A user who may read the lists and write nothing, as a BBS or a monitoring user is: the lookup
// asks only to read, and names what it may not read. The user is an id of no one, taken with
// setpriv.
TEST(ListProgram, LooksUpAsAnotherUserWhoMayOnlyRead) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a lookup as another user needs root, to run it under another user's id";
  }
  if (!fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run a lookup as another user";
  }
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "NodeListPath closed" : "all readable");
    TwoSections tree;
    fs::permissions(tree.scratch.root,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tree.scratch.root / "list",
                    closed
                        ? fs::perms::owner_all
                        : fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    RunOptions options;
    options.arguments = {"--reuid=61234",
                         "--regid=61234",
                         "--clear-groups",
                         DORVANE_LIST_BINARY,
                         "lookup",
                         "-c",
                         tree.scratch.Path("dorvane.cfg"),
                         "2:5020/830"};
    options.separateErrors = true;
    const RunOutcome lookup = RunBinary("/usr/bin/setpriv", options);
    if (closed) {
      EXPECT_EQ(lookup.exitCode, 2);
      EXPECT_EQ(lookup.console, "");
      EXPECT_EQ(lookup.errors.substr(0, lookup.errors.find('\n')),
                "dorvane-list: section 1 (NODELIST): not readable here: " +
                    tree.scratch.Path("list", true) + " (Permission denied)");
    } else {
      EXPECT_EQ(lookup.exitCode, 0) << lookup.errors;
      EXPECT_EQ(lookup.console.substr(0, lookup.console.find('\n')),
                "2:5020/830 in NODELIST.122, line 1407");
    }
  }
}

// The changes between two real consecutive tqwNet lists, as the log shows them.
TEST(ListProgram, ShowsTheChangesOfARealWeek) {
  const std::string chain = "tqwnet_nodelist/chain_2022-12-02_to_2022-12-09/";
  const RunOutcome changes =
      List({"changes", RealDataPath(chain + "tqwnet.336"), RealDataPath(chain + "tqwnet.343")});
  EXPECT_EQ(changes.exitCode, 0) << changes.errors;
  std::string expected = "tqwnet.343: 1 node added, 15 removed, 0 changed\n";
  for (const char* node : {"109", "110", "112", "114", "118", "120", "124", "128", "133", "134",
                           "136", "139", "141", "143", "148"}) {
    expected += "  1337:3/" + std::string(node) + " removed\n";
  }
  expected += "  1337:3/173 added (Insomnia_City, Kalamazoo_MI_US)\n";
  EXPECT_EQ(changes.console, expected);
  EXPECT_EQ(changes.errors, "");
}

TEST(ListProgram, ReportsTheLinesThatAreNoEntriesOnce) {
  Scratch scratch;
  const std::string head = ";A list\r\nZone,2,Z,P,S,-Unpublished-,300\r\n";
  WriteFile(scratch.Path("NODELIST.226"), head + ",1,A,P,S,-Unpublished-,300\r\n");
  WriteFile(scratch.Path("NODELIST.233"), head + "garbage\r\n,1,A,P,S,-Unpublished-,300,CM\r\n" +
                                              ",2,B\r\n,3,C,P,S,-Unpublished-,300\r\n");
  const RunOutcome changes =
      List({"changes", scratch.Path("NODELIST.226"), scratch.Path("NODELIST.233")});
  EXPECT_EQ(changes.exitCode, 0);
  EXPECT_EQ(changes.console,
            "NODELIST.233: 1 node added, 0 removed, 1 changed\n"
            "  2:2/1 changed: flags (none) -> CM\n"
            "  2:2/3 added (C, P)\n");
  EXPECT_EQ(changes.errors,
            "dorvane-list: NODELIST.233: 2 lines are not nodelist entries, first at line 3\n");
}

// Every entry of a real list as one JSON object a line, read back by python3: as many as the
// list has entry lines, each with its fields and its flags as a map of their values.
TEST(ListProgram, WritesEveryEntryAsJsonThatPythonReads) {
  const RunOutcome json = List({"json", RealDataPath(kFidoNet2014)});
  ASSERT_EQ(json.exitCode, 0) << json.errors;
  EXPECT_EQ(json.errors, "");
  RunOptions options;
  options.arguments = {"-c", R"(import json, sys
entries = [json.loads(line) for line in sys.stdin]
print(len(entries))
for e in entries:
    if e["address"] in ("2:2/0", "2:5020/830", "2:5080/102"):
        print(json.dumps(e, sort_keys=True, ensure_ascii=False))
)"};
  options.stdinText = json.console;
  options.separateErrors = true;
  const RunOutcome read = RunBinary("/usr/bin/python3", options);
  ASSERT_EQ(read.exitCode, 0) << read.errors;
  // The entry lines counted here: those that are not comments, up to the Ctrl-Z.
  std::size_t entryLines = 0;
  const std::string bytes = ReadFile(RealDataPath(kFidoNet2014));
  for (std::size_t at = 0; at < bytes.size() && bytes[at] != '\x1a';
       at = bytes.find('\n', at) + 1) {
    entryLines += bytes[at] != ';' ? 1 : 0;
  }
  EXPECT_EQ(read.consoleLines,
            (std::vector<std::string>{
                std::to_string(entryLines),
                R"j({"address": "2:2/0", "flags": {"IBN": [""], "ICM": [""], )j"
                R"j("IEM": [""], "ITX": [""], "TXH": [""], "V34": [""], )j"
                R"j("VFC": [""], "XX": [""]}, "keyword": "Zone", "line": 198, )j"
                R"j("location": "B", "name": "Eur_(122)", "phone": )j"
                R"j("32-3-4480880", "speed": "33600", "sysop": "Ward_Dossche"})j",
                R"j({"address": "2:5020/830", "flags": {"CM": [""], "IBN": )j"
                R"j([""], "IFC": [""], "INA": ["830.ru"], "MO": [""]}, )j"
                R"j("keyword": "", "line": 1407, "location": "Moscow", "name": )j"
                R"j("TITANIC_Station_IP", "phone": "-Unpublished-", "speed": )j"
                R"j("300", "sysop": "Denis_Nikolayev"})j",
                R"j({"address": "2:5080/102", "flags": {"IBN": ["", "443"], )j"
                R"j("INA": ["binkd.node.grumbler.org", "binkp.vashadmin.su"], )j"
                R"j("MN": [""], "MO": [""], "PING": [""]}, "keyword": "Hub", )j"
                R"j("line": 2390, "location": "Ekaterinburg", "name": )j"
                R"j("nodelist.grumbler.org", "phone": "-Unpublished-", )j"
                R"j("speed": "300", "sysop": "Stas_Degteff"})j",
            }));
}

// Text of the list in CP437 is UTF-8 on output; a control character is an escape in the JSON,
// and its CP437 picture in the text, never a command to the terminal.
TEST(ListProgram, OutputIsUtf8) {
  Scratch scratch;
  WriteFile(scratch.Path("POINTS.122"),
            "Boss,2:5020/830\r\n,1,M\x81ller\x01,Z\x81rich,\"Hans\",-Unpublished-,300,U\\X\r\n");
  const RunOutcome json = List({"json", scratch.Path("POINTS.122")});
  EXPECT_EQ(json.exitCode, 0) << json.errors;
  EXPECT_EQ(
      json.console,
      "{\"address\": \"2:5020/830.1\", \"keyword\": \"\", \"name\": \"M\u00fcller\\u0001\", "
      "\"location\": \"Z\u00fcrich\", \"sysop\": \"\\\"Hans\\\"\", \"phone\": "
      "\"-Unpublished-\", \"speed\": \"300\", \"flags\": {\"U\\\\X\": [\"\"]}, \"line\": 2}\n");
  const RunOutcome lookup = List({"lookup", "--list", scratch.Path("POINTS.122"), "2:5020/830.1"});
  EXPECT_EQ(lookup.exitCode, 0) << lookup.errors;
  EXPECT_NE(lookup.console.find("  name      M\u00fcller\u263a\n"), std::string::npos)
      << lookup.console;
}

}  // namespace
}  // namespace e2e
