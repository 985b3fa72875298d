// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/pendingformat.h"

#include <gtest/gtest.h>

#include <string>

#include "state/pending_test_support.h"

namespace state {
namespace {

TEST(PendingFormat, ReadsBackWhatWasWritten) {
  const PendingWork work = FullWork();
  const std::string text = FormatPendingWork(work);
  EXPECT_TRUE(text.starts_with("Dorvane pending work 3\nProcess 4711\nHost fido box\n"));
  EXPECT_NE(text.find("Packed NODEDIFF.A52\nOldList NODELIST.045\nOldList NODELIST.i45\n"
                      "UsedDiff NODEDIFF.052\nUsedDiff NODEDIFF.A52\nUnpacked "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("FlowLine /fido/moved 100%25/NODE%0ADIFF.A52\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("MsgId 2:280/5 0D2D1E32\nEnd\n"));
  std::string problem;
  EXPECT_EQ(ParsePendingWork(text, problem), work) << problem;

  // A stored message's write, and lines an editor ended with CR LF.
  PendingWork message = work;
  message.writing = PendingWrite{3, 17, "/fido/net/17.msg", "", "", -1, "", -1, "2:280/5 1"};
  std::string crlf;
  for (const char c : FormatPendingWork(message)) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(ParsePendingWork(crlf, problem), message) << problem;

  // Names as the disk spells them, and a full list of the section that an unpacker brought.
  PendingWork spelt = work;
  spelt.moves = {"nodediff.a52"};
  spelt.unpacked = {"NODEDIFF.052", "NODELIST.052"};
  EXPECT_EQ(ParsePendingWork(FormatPendingWork(spelt), problem), spelt) << problem;

  // The file the turnover renames and the compiles owed; and a record that owes a compile alone.
  PendingWork made = work;
  made.compile = {"NODELIST.045", "NODELIST.052"};
  const std::string madeText = FormatPendingWork(made);
  EXPECT_NE(madeText.find("NewList NODELIST.052\nNewListSize 3000123\nNewListCrc 0D2F\n"),
            std::string::npos)
      << madeText;
  EXPECT_TRUE(madeText.ends_with("Compile NODELIST.045\nCompile NODELIST.052\nEnd\n"));
  EXPECT_EQ(ParsePendingWork(madeText, problem), made) << problem;
  // Hexadecimal digits in lower case (a record mended by hand) name the same bytes: a record
  // refused for them would lose the work it owes.
  std::string lower = madeText;
  for (const auto& [upper, small] : {std::pair{"%0A", "%0a"}, std::pair{"Crc 0D2F", "Crc 0d2f"}}) {
    ASSERT_NE(lower.find(upper), std::string::npos) << upper;
    lower.replace(lower.find(upper), std::string_view(upper).size(), small);
  }
  EXPECT_EQ(ParsePendingWork(lower, problem), made) << problem;
  PendingWork compile;
  compile.processId = 4711;
  compile.compile = {"NODELIST.052"};
  EXPECT_EQ(FormatPendingWork(compile),
            "Dorvane pending work 3\nProcess 4711\nCompile NODELIST.052\nEnd\n");
  EXPECT_EQ(ParsePendingWork(FormatPendingWork(compile), problem), compile) << problem;

  // A record of the release before, which named no erasures of the turnover, owes none.
  PendingWork earlier = work;
  earlier.erasures = {};
  std::string earlierText = FormatPendingWork(earlier);
  earlierText.replace(0, std::string_view("Dorvane pending work 3").size(),
                      "Dorvane pending work 2");
  EXPECT_EQ(ParsePendingWork(earlierText, problem), earlier) << problem;

  // One of the first release names neither the file the turnover makes nor a compile owed: the
  // file under the new list's name is to be taken for it.
  PendingWork first = earlier;
  first.made.reset();
  std::string firstText = FormatPendingWork(first);
  firstText.replace(0, std::string_view("Dorvane pending work 3").size(), "Dorvane pending work 1");
  first.madeByName = true;
  EXPECT_EQ(ParsePendingWork(firstText, problem), first) << problem;
}

// A record this program did not write whole is not taken for one, and the reason is given.
TEST(PendingFormat, RefusesWhatItDidNotWrite) {
  const std::string good = FormatPendingWork(FullWork());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", "it is empty"},
      {"Dorvane pending work 4\nEnd\n", "it does not begin with \"Dorvane pending work 3\""},
      {good.substr(0, good.size() - 4), "it does not end with End"},
      {good + "Section 1\n", "line 30: text after End"},
      {replaced("Section 2", "Section two"), "line 4: field Section cannot be read"},
      {replaced("Section 2", "Section 0"), "line 4: field Section cannot be read"},
      {replaced("Section 2\n", "Section 2\nSection 3\n"), "line 5: field Section twice"},
      {replaced("Tickets", "Ticket"), "line 18: unknown field Ticket"},
      {replaced("Tickets NODEDIFF.?52", "TicketsNODEDIFF"), "line 18: no field"},
      {replaced("Move NODEDIFF.A52", "Move ../../etc/passwd"),
       "line 19: field Move cannot be read"},
      {replaced("Unpacked NODEDIFF.X52", "Unpacked .."), "line 17: field Unpacked cannot be read"},
      // Names in the directory, but of no file of the section: never deleted or moved.
      {replaced("Unpacked NODEDIFF.X52", "Unpacked 00010002.pkt"),
       "00010002.pkt is no file of the section"},
      {replaced("Move NODEDIFF.A52", "Move dorvane.toml"),
       "dorvane.toml is no file of the section"},
      {replaced("Move NODEDIFF.A52", "Move NODEDIFF.A52.bak"),
       "NODEDIFF.A52.bak is no file of the section"},
      {replaced("Move NODEDIFF.A52", "Move NODEDIFFX.A52"),
       "NODEDIFFX.A52 is no file of the section"},
      {replaced("Tickets NODEDIFF.?52", "Tickets *"), "* is no file of the section"},
      {replaced("DiffName NODEDIFF", "DiffName *"), "* is no file of the section"},
      {replaced("Tickets NODEDIFF.?52", "Tickets NODEDIFF.???"),
       "NODEDIFF.??? is no file of the section"},
      {replaced("Applied NODEDIFF.052", "Applied NODELIST.052"),
       "NODELIST.052 is no file of the section"},
      {replaced("NewList NODELIST.052", "NewList NODELIST.0520"),
       "NODELIST.0520 is no file of the section"},
      {replaced("100%25", "100%2"), "line 24: no field"},
      {replaced("FlowStart 120", "FlowStart -2"), "line 25: field FlowStart cannot be read"},
      {replaced("Applied NODEDIFF.052\n", ""), "no field Applied"},
      {replaced("Writing 1\n", ""), "an incomplete write"},
      {replaced("FlowFile /fido/out/0118000A.flo\n", ""), "an incomplete write"},
      {replaced("NewListSize 3000123\n", ""), "a new list without its size or its CRC"},
      {replaced("NewListCrc 0D2F\n", ""), "a new list without its size or its CRC"},
      {replaced("NewListCrc 0D2F", "NewListCrc 0D2"), "line 9: field NewListCrc cannot be read"},
      {replaced("NewListCrc 0D2F", "NewListCrc 0DZF"), "line 9: field NewListCrc cannot be read"},
      {replaced("NewListSize 3000123", "NewListSize -1"),
       "line 8: field NewListSize cannot be read"},
      // The turnover's erasures: the old list's files and the NodeDiff's, named with the file the
      // turnover renames, and not in a record of the release before.
      {replaced("OldList NODELIST.i45", "OldList NODEDIFF.045"),
       "NODEDIFF.045 is no file of the section"},
      {replaced("UsedDiff NODEDIFF.A52", "UsedDiff ../in/NODEDIFF.A52"),
       "line 15: field UsedDiff cannot be read"},
      {replaced("UsedDiff NODEDIFF.A52", "UsedDiff dorvane.pnd"),
       "dorvane.pnd is no file of the section"},
      {replaced("NewListSize 3000123\nNewListCrc 0D2F\n", ""),
       "erasures of a turnover without its new list"},
      {replaced("Dorvane pending work 3", "Dorvane pending work 2"),
       "line 12: unknown field OldList"},
      // Nor the new list's size and CRC, nor a compile, in a record of the first release.
      {replaced("Dorvane pending work 3", "Dorvane pending work 1"),
       "line 8: unknown field NewListSize"},
      {"Dorvane pending work 1\nProcess 1\nCompile NODELIST.052\nEnd\n",
       "line 3: unknown field Compile"},
      // Without a Compile line a record holds a pass; with one, a key of a pass makes it one.
      {"Dorvane pending work 2\nProcess 1\nEnd\n", "no field Section"},
      {"Dorvane pending work 2\nProcess 1\nCompile NODELIST.052\nMove NODEDIFF.052\nEnd\n",
       "no field Section"},
      {"Dorvane pending work 2\nCompile NODELIST.052\nEnd\n", "no field Process"},
      {"Dorvane pending work 2\nProcess 1\nCompile ../NODELIST.052\nEnd\n",
       "line 3: field Compile cannot be read"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParsePendingWork(c.text, problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

}  // namespace
}  // namespace state
