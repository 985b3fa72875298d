// SPDX-License-Identifier: GPL-2.0-or-later
// Never silently stuck, through the built dorvane on real tqwNet trees: the warning of a list
// older than StaleAfterDays at the end of a run, and dorvane --status, its JSON read by a real
// JSON parser (python3's), field by field, and the tree byte for byte and time for time the
// same afterwards. Ages are counted in the test from the lists' header dates to today's date,
// by the calendar of <chrono>; StaleAfterDays is set relative to that age, so the boundary is
// met on any day the tests run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/layout.h"
#include "gen/nodelist_gen.h"
#include "harness.h"
#include "texts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const std::string kChain2026 = "tqwnet_nodelist/chain_2026-01-02_to_2026-08-21/";
// Another tqwnet.d84 for tqwnet.163, which gives another tqwnet.184 (CRC 11322) than the
// chain's (CRC 16044), for which the chain's tqwnet.d98 is made.
const std::string kOther = "tqwnet_nodelist/variants/tqwnet.d84_87e38c7c/";

year_month_day Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                        day{static_cast<unsigned>(local.tm_mday)}};
}

// The whole days from a list's header date to today.
int AgeOf(const year_month_day& date) {
  return static_cast<int>((sys_days{Today()} - sys_days{date}).count());
}

const year_month_day k184 = year{2026} / July / 3;     // tqwnet.184
const year_month_day k163 = year{2026} / June / 12;    // tqwnet.163
const year_month_day k232 = year{2021} / August / 20;  // tqwnet.232 of 2021

std::string IsoDate(const year_month_day& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// A day that ended while a test ran would make its ages one day off: a test started in the
// last minutes of a day waits for the next.
void WaitIfTheDayIsEnding() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int left = 24 * 3600 - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  if (left < 180) {
    std::this_thread::sleep_for(seconds(left + 2));
  }
}

// The expected texts name the list's age as AGE (and one day less as AGE-1).
std::string WithAge(std::string text, int age) {
  for (const auto& [token, value] :
       {std::pair{std::string("AGE-1"), age - 1}, std::pair{std::string("AGE"), age}}) {
    for (std::size_t at; (at = text.find(token)) != std::string::npos;) {
      text.replace(at, token.size(), std::to_string(value));
    }
  }
  return text;
}

config::ConfigRecord TqwnetConfig(const Scratch& scratch, std::uint16_t staleAfterDays) {
  config::ConfigRecord record = NetworkConfig(scratch, "tqwnet");
  record.PairByHeader = true;
  record.StaleAfterDays = staleAfterDays;
  record.UseBusyFlag = true;
  UseUnzip(record);
  return record;
}

// Every entry of the tree with its kind, size, bytes and modification and change times: what
// a run that writes, creates, removes or touches anything would alter.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    EXPECT_EQ(lstat(entry.path().c_str(), &info), 0);
    std::ostringstream state;
    state << info.st_mode << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.'
          << info.st_mtim.tv_nsec << ' ' << info.st_ctim.tv_sec << '.' << info.st_ctim.tv_nsec;
    if (entry.is_regular_file()) {
      state << ' ' << ReadFile(entry.path());
    }
    entries[fs::relative(entry.path(), root).string()] = state.str();
  }
  return entries;
}

// The JSON on standard output as python3's json module reads it, flattened to
// "path": value, each value as json.dumps writes it ("sections.0.current.ageDays": "121",
// "sections.0.failure": "null", "sections.0.nodeDiffs.length": "2").
std::map<std::string, std::string> ParsedJson(const std::string& json) {
  RunOptions options;
  options.arguments = {"-c", R"(import json, sys
def walk(path, value):
    if isinstance(value, dict):
        for key, item in value.items():
            walk(path + "." + key if path else key, item)
    elif isinstance(value, list):
        print(path + ".length\t" + str(len(value)))
        for index, item in enumerate(value):
            walk(path + "." + str(index), item)
    else:
        print(path + "\t" + json.dumps(value, ensure_ascii=False))
walk("", json.load(sys.stdin))
)"};
  options.stdinText = json;
  options.separateErrors = true;
  const RunOutcome parsed = RunBinary("/usr/bin/python3", options);
  EXPECT_EQ(parsed.exitCode, 0) << parsed.errors << json;
  std::map<std::string, std::string> fields;
  for (const std::string& line : parsed.consoleLines) {
    const std::size_t tab = line.find('\t');
    fields[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return fields;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

RunOutcome Status(const Scratch& scratch, std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.arguments.push_back("/C" + scratch.Path("dorvane.cfg"));
  options.workingDirectory = scratch.Path();
  options.separateErrors = true;
  return RunBinary(DORVANE_BINARY, options);
}

struct Tree {
  std::string what;
  std::string list;  // the current list: a real file, tqwnet.163 or .184
  std::vector<std::pair<std::string, std::string>> in;  // real file -> name in NodeDiffPath
  bool zipped = false;   // tqwnet.d98 of the chain arrives packed as tqwnet.z98
  int staleAfter;        // StaleAfterDays relative to the list's age: -1 is one day less
  bool classic = false;  // PairByHeader off and StaleAfterDays 0: a record without the block
  int exitCode;
  std::map<std::string, std::string> fields;  // expected fields of the JSON beside the common
  std::vector<std::string> lines;             // expected lines of the text report
  bool imports = false;                       // ImportFullLists
};

void PrintTo(const Tree& tree, std::ostream* out) {
  *out << tree.what;
}

std::vector<Tree> Trees() {
  return {
      {"a waiting NodeDiff that applies, the list exactly StaleAfterDays old",
       kChain2026 + "tqwnet.184",
       {{kChain2026 + "tqwnet.d98", "tqwnet.d98"}},
       false,
       0,
       false,
       0,
       {{"sections.0.current.stale", "false"},
        {"sections.0.nodeDiffs.length", "1"},
        {"sections.0.nodeDiffs.0.name", Quoted("tqwnet.d98")},
        {"sections.0.nodeDiffs.0.state", Quoted("next")},
        {"sections.0.nodeDiffs.0.after", "null"},
        {"sections.0.nodeDiffs.0.reason", "null"}},
       {"   Current NodeList:  tqwnet.184",
        "   Header date:       2026-07-03, AGE days old: current, within AGE days",
        "   Trimmed:           no", "   CRC announced:     16044",
        "   Waiting NodeDiffs:", "      tqwnet.d98  applies next", "Nothing needs attention."}},
      {"the same list one day older than StaleAfterDays",
       kChain2026 + "tqwnet.184",
       {{kChain2026 + "tqwnet.d98", "tqwnet.d98"}},
       false,
       -1,
       false,
       1,
       {{"sections.0.current.stale", "true"}, {"sections.0.nodeDiffs.0.state", Quoted("next")}},
       {"   Header date:       2026-07-03, AGE days old: stale, older than AGE-1 days",
        "Needs attention."}},
      {"a NodeDiff made for another list of the same day",
       kOther + "tqwnet.184",
       {{kChain2026 + "tqwnet.d98", "tqwnet.d98"}},
       false,
       1,
       false,
       1,
       {{"sections.0.current.stale", "false"},
        {"sections.0.current.crc", "11322"},
        {"sections.0.nodeDiffs.0.state", Quoted("blocked")},
        {"sections.0.nodeDiffs.0.reason", Quoted("its first line names another list")}},
       {"      tqwnet.d98  cannot apply: its first line names another list", "Needs attention."}},
      {"a packed NodeDiff, not unpacked",
       kChain2026 + "tqwnet.184",
       {},
       true,
       1,
       false,
       0,
       {{"sections.0.nodeDiffs.length", "1"},
        {"sections.0.nodeDiffs.0.name", Quoted("tqwnet.z98")},
        {"sections.0.nodeDiffs.0.state", Quoted("packed")}},
       {"      tqwnet.z98  packed: what it holds is not known until it is unpacked"}},
      {"weeks skipped: two NodeDiffs in a row and a used one",
       kChain2026 + "tqwnet.163",
       {{kChain2026 + "tqwnet.d84", "tqwnet.d84"},
        {kChain2026 + "tqwnet.d98", "tqwnet.d98"},
        {kChain2026 + "tqwnet.d65", "tqwnet.d65"}},
       false,
       1,
       false,
       0,
       {{"sections.0.current.name", Quoted("tqwnet.163")},
        {"sections.0.current.date", Quoted("2026-06-12")},
        {"sections.0.current.ageDays", "AGE"},
        {"sections.0.current.crc", "559"},
        {"sections.0.nodeDiffs.length", "3"},
        {"sections.0.nodeDiffs.0.name", Quoted("tqwnet.d65")},
        {"sections.0.nodeDiffs.0.state", Quoted("old")},
        {"sections.0.nodeDiffs.0.reason", Quoted("it is older than the current list")},
        {"sections.0.nodeDiffs.1.state", Quoted("next")},
        {"sections.0.nodeDiffs.2.name", Quoted("tqwnet.d98")},
        {"sections.0.nodeDiffs.2.state", Quoted("after")},
        {"sections.0.nodeDiffs.2.after", Quoted("tqwnet.d84")}},
       {"      tqwnet.d65  not applied: it is older than the current list",
        "      tqwnet.d84  applies next", "      tqwnet.d98  applies after tqwnet.d84"}},
      {"the day's plain NodeDiff before a letter-named one made for the same list",
       kChain2026 + "tqwnet.163",
       {{kChain2026 + "tqwnet.d84", "tqwnet.184"},
        {kOther + "tqwnet.d84", "tqwnet.d84"},
        {kChain2026 + "tqwnet.d98", "tqwnet.d98"}},
       false,
       1,
       false,
       1,
       {{"sections.0.current.name", Quoted("tqwnet.163")},
        {"sections.0.current.date", Quoted("2026-06-12")},
        {"sections.0.current.crc", "559"},
        {"sections.0.nodeDiffs.length", "3"},
        {"sections.0.nodeDiffs.0.name", Quoted("tqwnet.184")},
        {"sections.0.nodeDiffs.0.state", Quoted("next")},
        {"sections.0.nodeDiffs.1.state", Quoted("blocked")},
        {"sections.0.nodeDiffs.2.after", Quoted("tqwnet.184")}},
       {"      tqwnet.184  applies next",
        "      tqwnet.d84  cannot apply: another waiting NodeDiff comes before it",
        "      tqwnet.d98  applies after tqwnet.184"}},
      {"the day's plain NodeDiff beside an archive of its day",
       kChain2026 + "tqwnet.184",
       {{kChain2026 + "tqwnet.d98", "tqwnet.198"}},
       true,
       1,
       false,
       0,
       {{"sections.0.nodeDiffs.length", "2"},
        {"sections.0.nodeDiffs.0.name", Quoted("tqwnet.198")},
        {"sections.0.nodeDiffs.0.state", Quoted("next")},
        {"sections.0.nodeDiffs.1.name", Quoted("tqwnet.z98")},
        {"sections.0.nodeDiffs.1.state", Quoted("packed")},
        {"sections.0.nodeDiffs.1.after", "null"}},
       {"      tqwnet.198  applies next",
        "      tqwnet.z98  packed: what it holds is not known until it is unpacked"}},
      {"a full list imported when no NodeDiff applies, then the NodeDiff made for it",
       kChain2026 + "tqwnet.163",
       {{kChain2026 + "tqwnet.184", "tqwnet.184"}, {kChain2026 + "tqwnet.d98", "tqwnet.d98"}},
       false,
       1,
       false,
       0,
       {{"sections.0.current.name", Quoted("tqwnet.163")},
        {"sections.0.current.date", Quoted("2026-06-12")},
        {"sections.0.current.crc", "559"},
        {"sections.0.nodeDiffs.length", "2"},
        {"sections.0.nodeDiffs.0.state", Quoted("import")},
        {"sections.0.nodeDiffs.1.after", Quoted("tqwnet.184")}},
       {"      tqwnet.184  imported as the current list when no NodeDiff applies",
        "      tqwnet.d98  applies after tqwnet.184"},
       true},
      {"a record without the extension block: never stale, the letter-named NodeDiff refused",
       kChain2026 + "tqwnet.184",
       {{kChain2026 + "tqwnet.d98", "tqwnet.d98"}},
       false,
       0,
       true,
       1,
       {{"staleAfterDays", "0"},
        {"sections.0.current.stale", "false"},
        {"sections.0.nodeDiffs.0.state", Quoted("blocked")},
        {"sections.0.nodeDiffs.0.reason", Quoted("no configured archiver recognises it")}},
       {"   Header date:       2026-07-03, AGE days old (StaleAfterDays is 0: never called stale)",
        "      tqwnet.d98  cannot apply: no configured archiver recognises it"}},
  };
}

class StatusOfRealTrees : public ::testing::TestWithParam<Tree> {};

// The age of the tree's current list.
int AgeOfList(const Tree& tree) {
  return AgeOf(tree.list.substr(tree.list.rfind('/') + 1) == "tqwnet.184" ? k184 : k163);
}

// The tree in `scratch`, its configuration in dorvane.cfg.
config::ConfigRecord MakeTree(const Scratch& scratch, const Tree& tree) {
  const std::string listName = tree.list.substr(tree.list.rfind('/') + 1);
  config::ConfigRecord record =
      TqwnetConfig(scratch, static_cast<std::uint16_t>(AgeOfList(tree) + tree.staleAfter));
  if (tree.classic) {
    record.PairByHeader = false;
    record.StaleAfterDays = 0;
  }
  record.ImportFullLists = tree.imports;
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  CopyRealData(tree.list, scratch.Path("list/" + listName));
  for (const auto& [real, name] : tree.in) {
    CopyRealData(real, scratch.Path("in/" + name));
  }
  if (tree.zipped) {
    CopyRealData(kChain2026 + "tqwnet.d98", scratch.Path("d98/tqwnet.d98"));
    Zip(scratch.root / "d98", "tqwnet.d98", scratch.Path("in/tqwnet.z98"));
  }
  return record;
}

TEST_P(StatusOfRealTrees, FieldByFieldAndNothingWritten) {
  WaitIfTheDayIsEnding();
  const Tree& tree = GetParam();
  Scratch scratch;
  const int age = AgeOfList(tree);
  const config::ConfigRecord record = MakeTree(scratch, tree);
  if (tree.classic) {
    const config::RecordBytes bytes = config::EncodeRecord(record);
    ASSERT_EQ(bytes[config::kExtensionOffset], 0) << "the record has the extension block";
  }
  const std::map<std::string, std::string> before = Snapshot(scratch.root);

  const RunOutcome json = Status(scratch, {"--status", "--json"});
  EXPECT_EQ(json.exitCode, tree.exitCode) << json.console << json.errors;
  EXPECT_EQ(json.errors, "");
  std::map<std::string, std::string> expected = {
      {"today", Quoted(IsoDate(Today()))},
      {"exitCode", std::to_string(tree.exitCode)},
      {"sections.length", "1"},
      {"sections.0.number", "1"},
      {"sections.0.nodeList", Quoted("tqwnet")},
      {"sections.0.failure", "null"},
      {"sections.0.current.name", Quoted("tqwnet.184")},
      {"sections.0.current.date", Quoted("2026-07-03")},
      {"sections.0.current.ageDays", std::to_string(age)},
      {"sections.0.current.trimmed", "false"},
      {"sections.0.current.crc", "16044"},
      {"staleAfterDays", std::to_string(record.StaleAfterDays)},
      {"pending", "null"},
      {"log", Quoted(scratch.Path("dorvane.log"))},
      {"lastRun", "null"},
  };
  for (const auto& [key, value] : tree.fields) {
    expected[key] = WithAge(value, age);
  }
  const std::map<std::string, std::string> fields = ParsedJson(json.console);
  for (const auto& [key, value] : expected) {
    const auto found = fields.find(key);
    ASSERT_NE(found, fields.end()) << key << " missing in\n" << json.console;
    EXPECT_EQ(found->second, value) << key;
  }

  const RunOutcome text = Status(scratch, {"--status"});
  EXPECT_EQ(text.exitCode, tree.exitCode);
  for (const std::string& line : tree.lines) {
    EXPECT_TRUE(HasLine(text, WithAge(line, age))) << line << "\nnot in\n" << text.console;
  }
  EXPECT_TRUE(HasLine(text, "Pending work of an interrupted run: none")) << text.console;

  // Quiet: the exit code alone.
  const RunOutcome quiet = Status(scratch, {"--status", "--quiet", "--json"});
  EXPECT_EQ(quiet.exitCode, tree.exitCode);
  EXPECT_EQ(quiet.console + quiet.errors, "");

  EXPECT_EQ(Snapshot(scratch.root), before);
}

// The files the report names as taken, in the order it predicts: the one taken first (the one
// that applies next, else a packed file or an import that follows no other), then each that
// follows the one before it. An archive no pass takes is "packed" too, but follows nothing.
std::vector<std::pair<std::string, std::string>> PredictedChain(
    const std::map<std::string, std::string>& fields) {
  const int count = std::stoi(fields.at("sections.0.nodeDiffs.length"));
  const auto field = [&](int n, const std::string& name) {
    const std::string value = fields.at("sections.0.nodeDiffs." + std::to_string(n) + "." + name);
    return value == "null" ? value : value.substr(1, value.size() - 2);
  };
  const auto following = [&](const std::string& previous, bool first) -> int {
    for (const std::string preferred : {"next", ""}) {
      for (int n = 0; n < count; ++n) {
        const std::string state = field(n, "state");
        if (field(n, "after") == previous && state != "old" && state != "blocked" &&
            (!first || preferred.empty() || state == preferred)) {
          return n;
        }
      }
    }
    return -1;
  };
  std::vector<std::pair<std::string, std::string>> chain;  // name, state
  std::string previous = "null";
  for (int n = following(previous, true); n >= 0; n = following(previous, false)) {
    chain.emplace_back(field(n, "name"), field(n, "state"));
    previous = chain.back().first;
  }
  return chain;
}

// What a run took, from its log: each NodeDiff paired and each full list imported, in order.
std::vector<std::string> TakenByTheRun(const std::vector<std::string>& log) {
  const std::string diff = "~ hh:mm:ss  Current NodeDiff \xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA ";
  const std::string imported = "+ hh:mm:ss  Full NodeList ";
  std::vector<std::string> taken;
  for (const std::string& line : log) {
    if (line.rfind(diff, 0) == 0) {
      taken.push_back(line.substr(diff.size()));
    } else if (line.rfind(imported, 0) == 0 && line.find(" imported") != std::string::npos) {
      taken.push_back(
          line.substr(imported.size(), line.find(' ', imported.size()) - imported.size()));
    }
  }
  return taken;
}

// The real run takes, in order, what the report said it would: each file that applies, and for
// a packed file a NodeDiff it held (not one that arrived as it is) of the packed file's day.
TEST_P(StatusOfRealTrees, TheRunTakesWhatTheReportPredicted) {
  WaitIfTheDayIsEnding();
  const Tree& tree = GetParam();
  Scratch scratch;
  const config::ConfigRecord record = MakeTree(scratch, tree);
  const std::vector<std::string> arrived = FilesIn(scratch.root / "in");
  const RunOutcome status = Status(scratch, {"--status", "--json"});
  const std::vector<std::pair<std::string, std::string>> predicted =
      PredictedChain(ParsedJson(status.console));

  const RunOutcome run = RunDorvane(scratch, record);
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const std::vector<std::string> taken = TakenByTheRun(MaskedLog(scratch.Path("dorvane.log")));
  ASSERT_EQ(taken.size(), predicted.size()) << status.console << run.console;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const auto& [name, state] = predicted[i];
    if (state == "packed") {
      EXPECT_EQ(std::count(arrived.begin(), arrived.end(), taken[i]), 0) << taken[i];
      EXPECT_EQ(taken[i].substr(taken[i].size() - 2), name.substr(name.size() - 2)) << taken[i];
    } else {
      EXPECT_EQ(taken[i], name) << state;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tqwnet, StatusOfRealTrees, ::testing::ValuesIn(Trees()));

// A tree after a real run, with the busy flag in use, the log of that run, a packed NodeDiff
// and the record of an interrupted run: the report names them, and no flag, log line, probe or
// unpacked copy appears, no file or directory changes.
TEST(Status, AfterARunTheLogsLastLineAndThePendingRecordAndNothingWritten) {
  WaitIfTheDayIsEnding();
  Scratch scratch;
  config::ConfigRecord record = TqwnetConfig(scratch, 14);
  record.DeleteNodeList = true;
  record.DeleteNodeDiff = true;
  CopyRealData(kChain2026 + "tqwnet.163", scratch.Path("list/tqwnet.163"));
  CopyRealData(kOther + "tqwnet.d84", scratch.Path("in/tqwnet.d84"));
  const RunOutcome run = RunDorvane(scratch, record);
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const std::string warning =
      "tqwnet.184 is " + std::to_string(AgeOf(k184)) + " days old; no NodeDiff has applied since";
  ASSERT_TRUE(HasLine(run, "! WARNING: " + warning)) << run.console;

  CopyRealData(kChain2026 + "tqwnet.d98", scratch.Path("in/tqwnet.d98"));
  WriteFile(scratch.Path("flags/dorvane.pnd"),
            "Dorvane pending work 3\nProcess 4711\nSection 1\nListName tqwnet\nDiffName tqwnet\n"
            "NewList tqwnet.184\nApplied tqwnet.184\nPacked tqwnet.d84\nMove tqwnet.d84\nEnd\n");
  const std::map<std::string, std::string> before = Snapshot(scratch.root);

  const RunOutcome json = Status(scratch, {"--status", "--json"});
  EXPECT_EQ(json.exitCode, 1) << json.console << json.errors;
  const std::map<std::string, std::string> fields = ParsedJson(json.console);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char weekday[8];
  char month[8];
  std::strftime(weekday, sizeof weekday, "%a", &local);
  std::strftime(month, sizeof month, "%b", &local);
  const std::map<std::string, std::string> expected = {
      {"sections.0.current.name", Quoted("tqwnet.184")},
      {"sections.0.current.stale", "true"},
      {"sections.0.nodeDiffs.length", "1"},
      {"sections.0.nodeDiffs.0.state", Quoted("blocked")},
      {"pending.file", Quoted(scratch.Path("flags/dorvane.pnd"))},
      {"pending.lines.length", "1"},
      {"pending.lines.0", Quoted("tqwnet.d84 of section 1 (tqwnet): move tqwnet.d84")},
      {"lastRun.started", Quoted(std::string(weekday) + " " + std::to_string(local.tm_mday) + " " +
                                 month + " " + std::to_string(local.tm_year % 100))},
      {"lastRun.mark", Quoted("!")},
      {"lastRun.text", Quoted(warning)},
  };
  for (const auto& [key, value] : expected) {
    const auto found = fields.find(key);
    ASSERT_NE(found, fields.end()) << key << " missing in\n" << json.console;
    EXPECT_EQ(found->second, value) << key;
  }
  EXPECT_EQ(fields.at("lastRun.time").size(), std::string("\"hh:mm:ss\"").size());

  const RunOutcome text = Status(scratch, {"--status"});
  EXPECT_TRUE(
      HasLine(text, "Pending work of an interrupted run: " + scratch.Path("flags/dorvane.pnd")))
      << text.console;
  EXPECT_TRUE(HasLine(text, "   tqwnet.d84 of section 1 (tqwnet): move tqwnet.d84"))
      << text.console;
  EXPECT_EQ(Snapshot(scratch.root), before);
  EXPECT_FALSE(fs::exists(scratch.root / "flags" / "dorvane.bsy"));
}

// A NodeDiff whose new list every run rejects is no longer "applies next": the last run's
// warning gives the reason, or, with the log off, the rejected list kept beside the current one
// says it; the report needs attention.
TEST(Status, ANodeDiffWhoseNewListTheRunRejectsIsBlocked) {
  for (const bool logged : {true, false}) {
    SCOPED_TRACE(logged ? "by the log" : "by the kept list");
    Scratch scratch;
    config::ConfigRecord record = DefaultConfig(scratch);
    record.LogEnabled = logged;
    const testgen::NodeListText list = testgen::GenerateNodeList(18, 40, 2026, 45);
    WriteFile(scratch.Path("list/NODELIST.045"), testgen::FileBytes(list.lines, true));
    // The list it makes under the name NODELIST.052 announces day 059.
    const std::string header =
        testgen::NodeListHeader("FidoNet", 2026, 59, testgen::NodeListCrc(list.lines));
    WriteFile(scratch.Path("in/NODEDIFF.052"),
              testgen::FileBytes({list.lines[0], "D1", "A1", header,
                                  "C" + std::to_string(list.lines.size() - 1)}));
    WriteConfig(record, scratch.Path("dorvane.cfg"));
    EXPECT_TRUE(HasLine(Status(scratch, {"--status"}), "      NODEDIFF.052  applies next"));

    for (int run = 1; run <= 2; ++run) {
      const RunOutcome outcome = RunDorvane(scratch, record);
      EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
      EXPECT_TRUE(HasLine(outcome,
                          "! WARNING: New NodeList rejected: NODELIST.052 have wrong file "
                          "extension or damaged data. Kept as NODELIST.052.rejected."))
          << outcome.console;
      const RunOutcome status = Status(scratch, {"--status"});
      EXPECT_EQ(status.exitCode, 1) << status.console;
      EXPECT_TRUE(
          HasLine(status, logged ? "      NODEDIFF.052  cannot apply: its new list was rejected: "
                                   "NODELIST.052 have wrong file extension or damaged data"
                                 : "      NODEDIFF.052  cannot apply: its new list was rejected "
                                   "before: kept as NODELIST.052.rejected"))
          << status.console;
      EXPECT_TRUE(HasLine(status, "Needs attention."));
    }
  }
}

// A monitoring user, not the run's, who may read the run's directories but write none of them
// and may not read its log: the report asks only to read, says why it cannot where it cannot,
// and its exit code speaks of the lists. The user is an id of no one, taken with setpriv.
TEST(Status, AsAnotherUserWhoMayOnlyRead) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "--status as another user needs root, to run it under another user's id";
  }
  if (!fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run --status as another user";
  }
  WaitIfTheDayIsEnding();
  const struct {
    const char* what;
    std::string closed;  // a directory only its owner may read; "" for none
    int exitCode;
    std::vector<std::string> lines;
  } cases[] = {
      {"all readable",
       "",
       0,
       {"   Current NodeList:  tqwnet.184", "      tqwnet.d98  applies next",
        "Last run: cannot read the log: Permission denied", "Nothing needs attention."}},
      {"NodeDiffPath closed",
       "in",
       1,
       {"   Current NodeList:  tqwnet.184",
        "   Waiting NodeDiffs: not readable here: ROOT/in/ (Permission denied)",
        "Needs attention."}},
      {"NodeListPath closed",
       "list",
       1,
       {"   Not readable here: ROOT/list/ (Permission denied)", "Needs attention."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const config::ConfigRecord record =
        TqwnetConfig(scratch, static_cast<std::uint16_t>(AgeOf(k184) + 1));
    CopyRealData(kChain2026 + "tqwnet.184", scratch.Path("list/tqwnet.184"));
    ASSERT_EQ(RunDorvane(scratch, record).exitCode, 0);
    CopyRealData(kChain2026 + "tqwnet.d98", scratch.Path("in/tqwnet.d98"));
    fs::permissions(scratch.root, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    fs::permissions(scratch.Path("dorvane.log"), fs::perms::owner_read | fs::perms::owner_write);
    if (!c.closed.empty()) {
      fs::permissions(scratch.root / c.closed, fs::perms::owner_all);
    }
    RunOptions options;
    options.arguments = {"--reuid=61234", "--regid=61234", "--clear-groups",
                         DORVANE_BINARY,  "--status",      "/C" + scratch.Path("dorvane.cfg")};
    options.workingDirectory = scratch.Path();
    options.separateErrors = true;
    const RunOutcome status = RunBinary("/usr/bin/setpriv", options);
    EXPECT_EQ(status.exitCode, c.exitCode) << status.console << status.errors;
    EXPECT_EQ(status.errors, "");
    for (std::string line : c.lines) {
      if (const std::size_t at = line.find("ROOT"); at != std::string::npos) {
        line.replace(at, 4, scratch.Path());
      }
      EXPECT_TRUE(HasLine(status, line)) << line << "\nnot in\n" << status.console;
    }
    EXPECT_FALSE(HasLine(status,
                         "   A run stops here: Error in NodeList path. Check your "
                         "configuration file."));
  }
}

// A section a run would stop in is named with the message of the stop; the configuration's
// own failures keep their codes, and with --json standard output stays empty.
TEST(Status, ASectionARunStopsInAndAConfigurationNotFound) {
  WaitIfTheDayIsEnding();
  Scratch scratch;
  config::ConfigRecord record = TqwnetConfig(scratch, 14);
  record.PairByHeader = false;  // the 2021 header lacks the network's name
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  CopyRealData("tqwnet_nodelist/chain_2021-08-20_to_2021-08-27/tqwnet.232",
               scratch.Path("list/tqwnet.232"));
  const RunOutcome json = Status(scratch, {"--status", "--json"});
  EXPECT_EQ(json.exitCode, 1);
  const std::map<std::string, std::string> fields = ParsedJson(json.console);
  EXPECT_EQ(fields.at("sections.0.failure"), Quoted("tqwnet.232 damaged."));
  EXPECT_EQ(fields.at("sections.0.current"), "null");
  EXPECT_EQ(fields.at("sections.0.nodeDiffs.length"), "0");
  EXPECT_TRUE(HasLine(Status(scratch, {"--status"}), "   A run stops here: tqwnet.232 damaged."));

  // With PairByHeader the same list is read, and 13 years of age are counted.
  record.PairByHeader = true;
  WriteConfig(record, scratch.Path("dorvane.cfg"));
  EXPECT_EQ(
      ParsedJson(Status(scratch, {"--status", "--json"}).console).at("sections.0.current.ageDays"),
      std::to_string(AgeOf(k232)));

  RunOptions missing;
  missing.arguments = {"--status", "--json", "-c", scratch.Path("none.toml")};
  missing.separateErrors = true;
  const RunOutcome notFound = RunBinary(DORVANE_BINARY, missing);
  EXPECT_EQ(notFound.exitCode, 2);
  EXPECT_EQ(notFound.console, "");
  EXPECT_EQ(notFound.errors.rfind("? FATAL ERROR: Configuration file not found.\n", 0), 0u)
      << notFound.errors;
}

// The end of a run warns of a list older than StaleAfterDays, after the section's last line;
// the exit code stays 0. A list exactly that old, StaleAfterDays 0 and a record without the
// extension block give no warning; a TOML file without the key warns at 14 days.
TEST(StaleWarning, AtTheEndOfTheSectionOnlyOlderThanTheSetting) {
  WaitIfTheDayIsEnding();
  const int age = AgeOf(k184);
  ASSERT_GT(age, 14);
  const std::string warning =
      "tqwnet.184 is " + std::to_string(age) + " days old; no NodeDiff has applied since";
  const struct {
    const char* what;
    std::string toml;  // empty: a binary record with StaleAfterDays below
    int staleAfterDays;
    bool quiet;
    bool warns;
  } cases[] = {
      {"one day older than the setting", "", age - 1, false, true},
      {"exactly as old as the setting", "", age, false, false},
      {"a record without the extension block", "", 0, false, false},
      {"TOML without the key, quiet", "StaleAfterDays-left-out", 0, true, true},
      {"TOML with 0", "StaleAfterDays = 0\n", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    config::ConfigRecord record =
        TqwnetConfig(scratch, static_cast<std::uint16_t>(c.staleAfterDays));
    CopyRealData(kChain2026 + "tqwnet.184", scratch.Path("list/tqwnet.184"));
    RunOptions options;
    options.separateErrors = true;
    if (!c.toml.empty()) {
      const std::string key = c.toml == "StaleAfterDays-left-out" ? "" : c.toml;
      WriteFile(scratch.Path("dorvane.toml"),
                key + "NodeListPath = \"" + record.NodeListPath + "\"\nNodeDiffPath = \"" +
                    record.NodeDiffPath + "\"\nLogFile = \"" + record.LogFile +
                    "\"\nPairByHeader = true\n[[Section]]\nNodeList = \"tqwnet\"\n"
                    "NodeDiff = \"tqwnet\"\n");
      options.arguments = {"-c", scratch.Path("dorvane.toml")};
    }
    if (c.quiet) {
      options.arguments.push_back("--quiet");
    }
    const RunOutcome outcome = RunDorvane(scratch, record, options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console << outcome.errors;
    const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
    ASSERT_FALSE(log.empty());
    if (c.quiet) {
      EXPECT_EQ(outcome.console, "");
      EXPECT_EQ(outcome.errors, "! WARNING: " + warning + "\n");
    } else {
      EXPECT_EQ(outcome.errors, "");
      // The section's last line, then the warning.
      const auto end = std::find(outcome.consoleLines.begin(), outcome.consoleLines.end(), kNoDiff);
      ASSERT_NE(end, outcome.consoleLines.end()) << outcome.console;
      EXPECT_EQ(end + 1 != outcome.consoleLines.end() && *(end + 1) == "! WARNING: " + warning,
                c.warns)
          << outcome.console;
    }
    EXPECT_EQ(log.back(), c.warns ? "! hh:mm:ss  " + warning : "+ hh:mm:ss  " + kNoDiff);
  }
}

// An hourly quiet job has cron mail the warning once a day: standard error gets it from the
// first run of the day, as the note beside the busy flag says, and the log from every run.
TEST(StaleWarning, QuietRunsGiveItToStandardErrorOnceADay) {
  WaitIfTheDayIsEnding();
  const std::string warning =
      "tqwnet.184 is " + std::to_string(AgeOf(k184)) + " days old; no NodeDiff has applied since";
  Scratch scratch;
  const config::ConfigRecord record = TqwnetConfig(scratch, 14);
  CopyRealData(kChain2026 + "tqwnet.184", scratch.Path("list/tqwnet.184"));
  RunOptions options;
  options.separateErrors = true;
  options.arguments = {"/C" + scratch.Path("dorvane.cfg"), "--quiet"};
  const std::string note = scratch.Path("flags/dorvane.stl");
  for (const bool shown : {true, false, true}) {
    SCOPED_TRACE(shown ? "warned" : "already warned today");
    const RunOutcome outcome = RunDorvane(scratch, record, options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, shown ? "! WARNING: " + warning + "\n" : "");
    EXPECT_EQ(MaskedLog(scratch.Path("dorvane.log")).back(), "! hh:mm:ss  " + warning);
    // After the second run the note names another day, as it does for the first run of a day.
    std::string text = ReadFile(note);
    const std::size_t day = text.find("\n1 ");
    ASSERT_NE(day, std::string::npos) << text;
    if (!shown) {
      text.replace(day + 3, 10, "2000-01-01");
      WriteFile(note, text);
    }
  }
  const std::vector<std::string> log = MaskedLog(scratch.Path("dorvane.log"));
  EXPECT_EQ(CountOf(log, "! hh:mm:ss  " + warning), 3);
}

}  // namespace
}  // namespace e2e
