// SPDX-License-Identifier: GPL-2.0-or-later
// The documentation against the program: the manual pages render without a warning, every
// configuration key and every option has its entry, and every configuration example of the
// pages, the README and examples/ is one that dorvane-cfg builds without a word.
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/layout.h"
#include "driver/options.h"
#include "harness.h"
#include "platform/iocodes.h"
#include "report/exitcodes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = DORVANE_SOURCE_DIR;
const std::vector<std::string> kPages = {"man/dorvane.1", "man/dorvane-cfg.1", "man/dorvane.cfg.5"};
// Pages without a configuration example.
const std::vector<std::string> kOtherPages = {"man/dorvane-list.1"};

std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream stream(ReadFile(file));
  std::string line;
  while (std::getline(stream, line)) {
    lines.push_back(line);
  }
  return lines;
}

// The text of a roff example line as a reader copies it; false when it holds an escape that
// is not undone here, so that no example is built from half-translated text.
bool Unescape(const std::string& roff, std::string& text) {
  static const std::vector<std::pair<std::string, std::string>> kEscapes = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\(dq", "\""}, {"\\&", ""}};
  text.clear();
  for (std::size_t at = 0; at < roff.size();) {
    bool known = false;
    for (const auto& [escape, plain] : kEscapes) {
      if (roff.compare(at, escape.size(), escape) == 0) {
        text += plain;
        at += escape.size();
        known = true;
        break;
      }
    }
    if (!known) {
      if (roff[at] == '\\') {
        return false;
      }
      text += roff[at++];
    }
  }
  return true;
}

struct Example {
  std::string where;  // file:line of its first line
  std::string text;
};

// The .EX blocks of a page that follow a "toml-example" comment.
std::vector<Example> PageExamples(const std::string& page) {
  std::vector<Example> examples;
  const std::vector<std::string> lines = LinesOf(kSource / page);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".\\\" toml-example") {
      continue;
    }
    EXPECT_EQ(lines[i + 1], ".EX") << page << ":" << i + 2;
    Example example{page + ":" + std::to_string(i + 3), ""};
    for (std::size_t j = i + 2; j < lines.size() && lines[j] != ".EE"; ++j) {
      std::string text;
      EXPECT_TRUE(Unescape(lines[j], text)) << page << ":" << j + 1 << ": " << lines[j];
      example.text += text + "\n";
    }
    examples.push_back(example);
  }
  return examples;
}

// The ```toml blocks of a Markdown file.
std::vector<Example> MarkdownExamples(const std::string& file) {
  std::vector<Example> examples;
  const std::vector<std::string> lines = LinesOf(kSource / file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "```toml") {
      continue;
    }
    Example example{file + ":" + std::to_string(i + 2), ""};
    for (++i; i < lines.size() && lines[i] != "```"; ++i) {
      example.text += lines[i] + "\n";
    }
    examples.push_back(example);
  }
  return examples;
}

TEST(ManualPages, RenderWithoutWarnings) {
  std::vector<std::string> pages = kPages;
  pages.insert(pages.end(), kOtherPages.begin(), kOtherPages.end());
  for (const std::string& page : pages) {
    RunOptions options;
    options.arguments = {"-c", "groff -man -ww -z \"$0\"", (kSource / page).string()};
    const RunOutcome outcome = RunBinary("/bin/sh", options);
    EXPECT_EQ(outcome.exitCode, 0) << page;
    EXPECT_EQ(outcome.console, "") << page;
  }
}

// Each key has a ".TP" entry ".B Key" under KEYS or under the ".SS [[Table]]" of its table,
// whose first line names its field and offset as the record has them; and each entry is a key.
TEST(ManualPages, EveryConfigurationKeyHasItsEntry) {
  std::map<std::pair<std::string, std::string>, std::string> expected;
  for (const config::FieldLayout& field : config::RecordLayout()) {
    expected[{std::string(field.tomlTable), std::string(field.tomlKey)}] =
        "Field " + std::string(field.name) + " at offset " + std::to_string(field.offset);
  }
  std::map<std::pair<std::string, std::string>, std::string> documented;
  const std::vector<std::string> lines = LinesOf(kSource / "man/dorvane.cfg.5");
  const std::regex table(R"(\.SS \[\[(\w+)\]\].*)");
  const std::regex field(R"((Field \w+ at offset \d+)\b.*)");
  bool inKeys = false;
  std::string current;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    std::smatch match;
    if (lines[i].starts_with(".SH")) {
      inKeys = lines[i] == ".SH KEYS";
      current.clear();
    } else if (std::regex_match(lines[i], match, table)) {
      current = match[1];
    } else if (inKeys && lines[i] == ".TP" && lines[i + 1].starts_with(".B ")) {
      const bool named = std::regex_match(lines[i + 2], match, field);
      documented[{current, lines[i + 1].substr(3)}] = named ? match[1].str() : lines[i + 2];
    }
  }
  EXPECT_EQ(documented, expected);
}

TEST(ManualPages, EveryOptionHasItsEntry) {
  const std::vector<std::string> lines = LinesOf(kSource / "man/dorvane.1");
  const std::string usage = driver::UsageText();
  const std::regex option(R"(--([a-z]+))");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[1]);
  }
  EXPECT_FALSE(options.empty()) << usage;
  for (const std::string& name : options) {
    bool found = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      found =
          found || (lines[i] == ".TP" && lines[i + 1].find("\\-\\-" + name) != std::string::npos);
    }
    EXPECT_TRUE(found) << "--" << name << " has no entry in dorvane.1";
  }
}

// Each command and option of dorvane-list's usage has its ".TP" entry in dorvane-list.1.
TEST(ManualPages, EveryListCommandAndOptionHasItsEntry) {
  RunOptions options;
  options.arguments = {"--help"};
  const std::string usage = RunBinary(DORVANE_LIST_BINARY, options).console;
  const std::regex word(R"((?:dorvane-list (\w+))|(?:(--[a-z]+)))");
  std::set<std::string> words;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), word);
       it != std::sregex_iterator(); ++it) {
    words.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  EXPECT_EQ(words,
            (std::set<std::string>{"lookup", "changes", "json", "--list", "--version", "--help"}))
      << usage;
  const std::vector<std::string> lines = LinesOf(kSource / "man/dorvane-list.1");
  for (const std::string& name : words) {
    std::string roff;
    for (const char c : name) {
      roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    bool found = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      found = found || (lines[i] == ".TP" && lines[i + 1].find(roff) != std::string::npos);
    }
    EXPECT_TRUE(found) << name << " has no entry in dorvane-list.1";
  }
}

// The entries under EXIT STATUS: each ".TP" with ".B CODE" (or ".I other"), and its text.
std::map<std::string, std::string> ExitStatusEntries(const std::string& page) {
  std::map<std::string, std::string> entries;
  const std::vector<std::string> lines = LinesOf(kSource / page);
  bool inSection = false;
  std::string* text = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(".SH")) {
      inSection = lines[i] == ".SH EXIT STATUS";
      text = nullptr;
    } else if (inSection && lines[i] == ".TP" && i + 1 < lines.size()) {
      const std::string& tag = lines[++i];
      text = &entries[tag.starts_with(".B ") || tag.starts_with(".I ") ? tag.substr(3) : tag];
    } else if (text != nullptr) {
      *text += lines[i] + "\n";
    }
  }
  return entries;
}

// Every exit code of the program has its entry, and every other number documented is the DOS
// result code of a failed file operation, whose entry quotes that code's message.
TEST(ManualPages, TheExitStatusEntriesAreTheExitCodes) {
  const std::map<std::string, std::string> entries = ExitStatusEntries("man/dorvane.1");
  for (const report::ExitCode& exit : report::kExitCodes) {
    EXPECT_TRUE(entries.contains(std::to_string(exit.code)))
        << exit.name << " (" << exit.code << ") has no entry in dorvane.1";
  }
  EXPECT_TRUE(entries.contains("other")) << "no entry for the other DOS result codes";
  for (const auto& [tag, text] : entries) {
    if (tag == "other") {
      continue;
    }
    const bool own =
        std::any_of(report::kExitCodes.begin(), report::kExitCodes.end(),
                    [&](const report::ExitCode& exit) { return std::to_string(exit.code) == tag; });
    const auto dos = std::find_if(
        platform::kDosResults.begin(), platform::kDosResults.end(),
        [&](const platform::DosResult& result) { return std::to_string(result.code) == tag; });
    EXPECT_TRUE(own || dos != platform::kDosResults.end())
        << "dorvane.1 documents exit status " << tag << ", which the program never gives";
    if (dos != platform::kDosResults.end()) {
      EXPECT_NE(text.find("\"" + std::string(dos->message) + "\""), std::string::npos)
          << "the entry of " << tag << " does not quote " << dos->message << ":\n"
          << text;
    }
  }
}

TEST(DocumentedExamples, BuildWithDorvaneCfg) {
  std::vector<Example> examples;
  for (const std::string& page : kPages) {
    const std::vector<Example> found = PageExamples(page);
    EXPECT_FALSE(found.empty()) << page << " has no marked example";
    examples.insert(examples.end(), found.begin(), found.end());
  }
  const std::vector<Example> readme = MarkdownExamples("README.md");
  EXPECT_FALSE(readme.empty()) << "README.md has no toml example";
  examples.insert(examples.end(), readme.begin(), readme.end());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSource / "examples")) {
    if (entry.path().extension() == ".toml") {
      examples.push_back({fs::relative(entry.path(), kSource).string(), ReadFile(entry.path())});
    }
  }
  Scratch scratch;
  for (const Example& example : examples) {
    WriteFile(scratch.Path("example.toml"), example.text);
    RunOptions options;
    options.arguments = {"build", scratch.Path("example.toml"), scratch.Path("example.cfg")};
    const RunOutcome outcome = RunBinary(DORVANE_CFG_BINARY, options);
    EXPECT_EQ(outcome.exitCode, 0) << example.where << "\n" << outcome.console;
    EXPECT_EQ(outcome.console, "") << example.where;
  }
}

}  // namespace
}  // namespace e2e
