// SPDX-License-Identifier: GPL-2.0-or-later
// The entry reader, the changes and the lookup on real NodeLists of several networks and
// decades (tests/realdata), each checked against counts and references worked out here from the
// lines themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nodelist/changes.h"
#include "nodelist/compare.h"
#include "nodelist/lookup.h"
#include "nodelist/reader.h"
#include "support/files.h"

namespace nodelist {
namespace {

namespace fs = std::filesystem;

const fs::path kRealData = DORVANE_REALDATA_DIR;

// The lines of a file as a text editor shows them: split at CR LF, CR or LF, up to a Ctrl-Z.
std::vector<std::string> TextLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back(line);
      line.clear();
      i += bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 1 : 0;
    } else {
      line += bytes[i];
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<fs::path> TqwnetLists() {
  std::vector<fs::path> lists;
  for (const auto& entry : fs::recursive_directory_iterator(kRealData / "tqwnet_nodelist")) {
    const std::string extension = entry.path().extension().string();
    if (extension.size() == 4 && std::all_of(extension.begin() + 1, extension.end(), ::isdigit)) {
      lists.push_back(entry.path());
    }
  }
  std::sort(lists.begin(), lists.end());
  return lists;
}

// Every line of these lists is an entry or a comment, and the entries of each keyword are as
// many as the lines that begin with it.
TEST(RealNodeLists, EveryLineIsAnEntryOrAComment) {
  std::vector<fs::path> lists = {
      kRealData / "node-fidonet-nodelist/NODELIST.122",
      kRealData / "nodelistj/nodelist.txt",
      kRealData / "cfido_nodelist/NODELIST.234",
      kRealData / "fsxnet_nodelist/2026/FSXNET.219",
      kRealData / "fsxnet_nodelist/2026/FSXNET.226",
      kRealData / "fsxnet_nodelist/2026/FSXNET.233",
  };
  const std::vector<fs::path> tqwnet = TqwnetLists();
  ASSERT_GE(tqwnet.size(), 40u);
  lists.insert(lists.end(), tqwnet.begin(), tqwnet.end());
  for (const fs::path& path : lists) {
    SCOPED_TRACE(path.string());
    const std::string bytes = support::ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    std::map<std::string, std::size_t> expected;
    std::size_t comments = 0;
    const std::vector<std::string> lines = TextLines(bytes);
    for (const std::string& line : lines) {
      if (line.starts_with(";")) {
        ++comments;
      } else {
        ++expected[line.substr(0, line.find(','))];
      }
    }
    const EntryList list = ReadEntries(bytes);
    EXPECT_EQ(list.bad.count, 0) << "first at line " << list.bad.first;
    EXPECT_EQ(list.entries.size() + comments, lines.size());
    std::map<std::string, std::size_t> counted;
    for (const Entry& entry : list.entries) {
      ++counted[std::string(KeywordName(entry.keyword))];
    }
    EXPECT_EQ(counted, expected);
  }
}

// The address of each entry as the lines give it, worked out here: a Zone line's number is the
// zone and the net, a Region or Host line's the net, any other line's the node.
std::map<std::string, std::vector<std::string>> EntriesByAddress(const std::string& bytes) {
  std::map<std::string, std::vector<std::string>> entries;
  std::string zone = "0";
  std::string net;
  for (const std::string& line : TextLines(bytes)) {
    if (line.empty() || line[0] == ';') {
      continue;
    }
    const std::size_t comma = line.find(',');
    const std::string keyword = line.substr(0, comma);
    const std::string number = line.substr(comma + 1, line.find(',', comma + 1) - comma - 1);
    std::string node = number;
    if (keyword == "Zone") {
      zone = net = number;
      node = "0";
    } else if (keyword == "Region" || keyword == "Host") {
      net = number;
      node = "0";
    }
    entries[zone + ":" + net + "/" + node].push_back(line);
  }
  return entries;
}

std::set<std::string> ReferenceChanges(const std::string& before, const std::string& after) {
  const auto old = EntriesByAddress(before);
  const auto now = EntriesByAddress(after);
  std::set<std::string> changes;
  std::set<std::string> addresses;
  for (const auto& [address, lines] : old) {
    addresses.insert(address);
  }
  for (const auto& [address, lines] : now) {
    addresses.insert(address);
  }
  for (const std::string& address : addresses) {
    const std::vector<std::string> none;
    const std::vector<std::string>& a = old.count(address) ? old.at(address) : none;
    const std::vector<std::string>& b = now.count(address) ? now.at(address) : none;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      if (i >= a.size()) {
        changes.insert(address + " added " + std::to_string(i));
      } else if (i >= b.size()) {
        changes.insert(address + " removed " + std::to_string(i));
      } else if (a[i] != b[i]) {
        changes.insert(address + " changed " + std::to_string(i));
      }
    }
  }
  return changes;
}

// The week's changes of real consecutive tqwNet lists: what changed, address by address, as a
// reference worked out from the lines of the two lists finds them.
TEST(RealNodeLists, ChangesOfConsecutiveListsAreThoseOfTheReference) {
  std::size_t pairs = 0;
  std::size_t changes = 0;
  for (const auto& chain : fs::directory_iterator(kRealData / "tqwnet_nodelist")) {
    if (!chain.path().filename().string().starts_with("chain_")) {
      continue;
    }
    // A chain's lists by the date in their headers (a chain may run into the next year).
    std::vector<std::pair<std::string, std::string>> byDate;
    for (const auto& file : fs::directory_iterator(chain.path())) {
      const std::string name = file.path().filename().string();
      if (name.size() != 10 || name[7] == 'd') {
        continue;
      }
      const std::string bytes = support::ReadFile(file.path());
      const std::string header = bytes.substr(0, bytes.find('\r'));
      const std::size_t dash = header.find(" --");
      byDate.emplace_back(header.substr(dash - 4, 4) + name.substr(7), bytes);
    }
    std::sort(byDate.begin(), byDate.end());
    for (std::size_t i = 1; i < byDate.size(); ++i) {
      const std::string& before = byDate[i - 1].second;
      const std::string& after = byDate[i].second;
      SCOPED_TRACE(chain.path().filename().string() + " " + byDate[i].first);
      const EntryList old = ReadEntries(before);
      const EntryList now = ReadEntries(after);
      const ListChanges found = CompareEntries(old.entries, now.entries);
      std::set<std::string> got;
      std::map<std::string, int> occurrence;
      for (const Change& change : found.changes) {
        const Entry* entry = change.after != nullptr ? change.after : change.before;
        const std::string address = FormatAddress(entry->address);
        const char* kind = change.kind == ChangeKind::kAdded     ? " added "
                           : change.kind == ChangeKind::kRemoved ? " removed "
                                                                 : " changed ";
        // The occurrence among the entries of that address in its list.
        const std::vector<Entry>& in = change.after != nullptr ? now.entries : old.entries;
        int index = 0;
        for (const Entry& other : in) {
          if (&other == entry) {
            break;
          }
          index += other.address == entry->address ? 1 : 0;
        }
        got.insert(address + kind + std::to_string(index));
      }
      EXPECT_EQ(got, ReferenceChanges(before, after));
      EXPECT_EQ(static_cast<std::size_t>(found.added + found.removed + found.changed),
                found.changes.size());
      // Reading only the lines in which the two differ finds the same.
      const ListComparison compared = CompareListTexts(before, after);
      ASSERT_EQ(compared.changes.changes.size(), found.changes.size());
      for (std::size_t k = 0; k < found.changes.size(); ++k) {
        EXPECT_EQ(ChangeDetail(compared.changes.changes[k]), ChangeDetail(found.changes[k]));
      }
      ++pairs;
      changes += found.changes.size();
    }
  }
  EXPECT_GE(pairs, 30u) << pairs;
  EXPECT_GE(changes, 50u) << changes;
}

// Every entry of a real list is found by a lookup of its address, with the zone, region, host
// and hub the lines before it give: the last Zone line, the last Region line since it, the last
// line that began a net and the last Hub line since that.
TEST(RealNodeLists, EveryEntryIsFoundWithItsContext) {
  for (const char* name : {"node-fidonet-nodelist/NODELIST.122", "nodelistj/nodelist.txt",
                           "fsxnet_nodelist/2026/FSXNET.233"}) {
    SCOPED_TRACE(name);
    const std::string bytes = support::ReadFile(kRealData / name);
    const EntryList list = ReadEntries(bytes);
    ASSERT_GT(list.entries.size(), 300u);
    std::int64_t zone = 0;
    std::int64_t region = 0;
    std::int64_t host = 0;
    std::int64_t hub = 0;
    for (const Entry& entry : list.entries) {
      switch (entry.keyword) {
        case Keyword::kZone:
          zone = host = entry.line;
          region = hub = 0;
          break;
        case Keyword::kRegion:
          region = host = entry.line;
          hub = 0;
          break;
        case Keyword::kHost:
          host = entry.line;
          hub = 0;
          break;
        case Keyword::kHub:
          hub = entry.line;
          break;
        default:
          break;
      }
      const std::vector<std::vector<Found>> found = LookUpInText(bytes, {entry.address});
      const auto at = std::find_if(found[0].begin(), found[0].end(),
                                   [&](const Found& f) { return f.entry.line == entry.line; });
      ASSERT_NE(at, found[0].end()) << FormatAddress(entry.address);
      EXPECT_EQ(at->entry.text, entry.text);
      const auto line = [](const std::optional<ListedEntry>& context) {
        return context ? context->line : std::int64_t{0};
      };
      EXPECT_EQ(line(at->zone), zone) << FormatAddress(entry.address);
      EXPECT_EQ(line(at->region), region) << FormatAddress(entry.address);
      EXPECT_EQ(line(at->host), host) << FormatAddress(entry.address);
      EXPECT_EQ(line(at->hub), hub) << FormatAddress(entry.address);
    }
  }
}

}  // namespace
}  // namespace nodelist
