// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nodelist {
namespace {

// Checks the readers of list lines, flags and addresses against literal text, without any file or
// shared state, so the tests may run in any order. Two tests walk tables of input and expected
// result, and print the input when a row fails. The other two spell out how one line divides into
// fields and how one flag string divides into names and values. Rejected input matters as much as
// accepted: bad lines must still tell their keyword, and bad addresses must give nullopt.
TEST(NodeListEntry, LinesReadAsEntriesCommentsBossLinesOrNone) {
  struct Case {
    std::string line;
    LineKind kind;
    Keyword keyword;
    std::uint16_t number;
  };
  // A kBad row still expects the keyword when the line begins with one: "Host" alone gives kHost,
  // while "Hosts,280,..." gives kNone because the word must end at a comma or at the line's end.
  const Case cases[] = {
      {"Zone,2,Europe,Lund,Ward_Dossche,32-3-8775877,9600,CM", LineKind::kEntry, Keyword::kZone, 2},
      {"Region,24,Germany,Here,A_B,-Unpublished-,300", LineKind::kEntry, Keyword::kRegion, 24},
      {"Host,2448,Net,There,C_D,-Unpublished-,300,", LineKind::kEntry, Keyword::kHost, 2448},
      {"Hub,100,Hub,X,Y,1-2-3,9600,CM", LineKind::kEntry, Keyword::kHub, 100},
      {"Pvt,12,Name,Loc,Sysop,-Unpublished-,300,INA:a.example", LineKind::kEntry, Keyword::kPvt,
       12},
      {"HOLD,13,Name,Loc,Sysop,1-2,300", LineKind::kEntry, Keyword::kHold, 13},
      {"down,65535,Name,Loc,Sysop,1-2,300", LineKind::kEntry, Keyword::kDown, 65535},
      {",1,Name,Loc,Sysop,1-2,9600,CM,IBN", LineKind::kEntry, Keyword::kNone, 1},
      {"Point,5,Name,Loc,Sysop,1-2,9600", LineKind::kEntry, Keyword::kPoint, 5},
      {",1,Name,Loc,,,9600", LineKind::kEntry, Keyword::kNone, 1},  // empty fields are fields
      {";S A comment, with commas,,,,,,", LineKind::kComment, Keyword::kNone, 0},
      {";", LineKind::kComment, Keyword::kNone, 0},
      {"", LineKind::kBlank, Keyword::kNone, 0},
      {"   ", LineKind::kBlank, Keyword::kNone, 0},
      {"Boss,2:280/10", LineKind::kBoss, Keyword::kNone, 0},
      // Six fields: the speed is missing.
      {",1,Name,Loc,Sysop,1-2", LineKind::kBad, Keyword::kNone, 0},
      {"Host,280,Name,Loc,Sysop,1-2", LineKind::kBad, Keyword::kHost, 0},
      {"Host", LineKind::kBad, Keyword::kHost, 0},
      {"Hosts,280,Name,Loc,Sysop,1-2,300", LineKind::kBad, Keyword::kNone, 0},
      {",65536,Name,Loc,Sysop,1-2,300", LineKind::kBad, Keyword::kNone, 0},
      {",-1,Name,Loc,Sysop,1-2,300", LineKind::kBad, Keyword::kNone, 0},
      {", 1,Name,Loc,Sysop,1-2,300", LineKind::kBad, Keyword::kNone, 0},
      {",,Name,Loc,Sysop,1-2,300", LineKind::kBad, Keyword::kNone, 0},
      {"Zone,two,Europe,Lund,Sysop,1-2,300", LineKind::kBad, Keyword::kZone, 0},
      {"Boss,2:280/10.1", LineKind::kBad, Keyword::kNone, 0},
      {"Boss,280/10", LineKind::kBad, Keyword::kNone, 0},
      {"just some text", LineKind::kBad, Keyword::kNone, 0},
  };
  for (const Case& c : cases) {
    const ParsedLine parsed = ParseLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind) << c.line;
    EXPECT_EQ(parsed.keyword, c.keyword) << c.line;
    // The number is 0 for every kind but kEntry, so the row with 65536 expects 0 and not a wrapped
    // value.
    EXPECT_EQ(parsed.number, c.number) << c.line;
  }
  // The comma at the end goes into the node's digits ("10,"), so the address fails; the line is
  // kBad, and the flag alone tells that it began as a Boss line.
  EXPECT_TRUE(ParseLine("Boss,2:280/10,").boss);
  EXPECT_EQ(ParseLine("BOSS,2:280/10").bossAddress, (Address{2, 280, 10, 0}));
}

TEST(NodeListEntry, FieldsStandAsInTheLineAndFlagsAreEverythingAfterTheSpeed) {
  // The fields are views into the literal, which outlives the ParsedLine they are copied from; a
  // temporary std::string here would leave them dangling.
  const EntryFields fields =
      ParseLine("Pvt,12,Some_BBS,Somewhere,John_Doe,-Unpublished-,300,CM,IBN:24555,INA:x.net")
          .fields;
  EXPECT_EQ(fields.keyword, "Pvt");
  EXPECT_EQ(fields.number, "12");
  EXPECT_EQ(fields.name, "Some_BBS");
  EXPECT_EQ(fields.location, "Somewhere");
  EXPECT_EQ(fields.sysop, "John_Doe");
  EXPECT_EQ(fields.phone, "-Unpublished-");
  EXPECT_EQ(fields.speed, "300");
  EXPECT_EQ(fields.flags, "CM,IBN:24555,INA:x.net");
  // With six commas the speed runs to the line's end; only a seventh comma ends it and begins the
  // flags.
  EXPECT_EQ(ParseLine(",1,N,L,S,P,9600").fields.speed, "9600");
  EXPECT_EQ(ParseLine(",1,N,L,S,P,9600").fields.flags, "");
}

TEST(NodeListEntry, FlagsSplitAtTheFirstColonOfEach) {
  using Flags = std::vector<std::pair<std::string_view, std::string_view>>;
  // Order and repeats are kept: IBN comes three times, and the last keeps "bbs.example:24556"
  // whole, as only its first colon divides it.
  EXPECT_EQ(SplitFlags("CM,IBN:24555,INA:host,IBN,,U,ENC,IBN:bbs.example:24556"),
            (Flags{{"CM", ""},
                   {"IBN", "24555"},
                   {"INA", "host"},
                   {"IBN", ""},
                   {"U", ""},
                   {"ENC", ""},
                   {"IBN", "bbs.example:24556"}}));
  EXPECT_EQ(SplitFlags(""), Flags{});
}

TEST(NodeListEntry, AddressesAreZoneNetNodeAndPointInDecimal) {
  // "2:280/65536" passes the limit of five digits and fails on its value; "2:280/10.5.6" fails
  // because the point is read as "5.6".
  const std::pair<std::string_view, std::optional<Address>> cases[] = {
      {"2:280/10", Address{2, 280, 10, 0}},
      {"1337:3/117.5", Address{1337, 3, 117, 5}},
      {"2:280/0", Address{2, 280, 0, 0}},
      {"65535:65535/65535.65535", Address{65535, 65535, 65535, 65535}},
      {"2:280/10.0", Address{2, 280, 10, 0}},
      {"2:280/65536", std::nullopt},
      {"280/10", std::nullopt},
      {"2:280", std::nullopt},
      {"2:280/10.", std::nullopt},
      {"2:280/10.5.6", std::nullopt},
      {"2:$118/1", std::nullopt},
      {" 2:280/10", std::nullopt},
      {"2:280/10@fidonet", std::nullopt},
      {"2/280:10", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, address] : cases) {
    EXPECT_EQ(ParseAddress(text), address) << text;
  }
  // A point of 0 is not written, so "2:280/10.0" would come back as "2:280/10".
  EXPECT_EQ(FormatAddress({2, 280, 10, 0}), "2:280/10");
  EXPECT_EQ(FormatAddress({2, 280, 10, 7}), "2:280/10.7");
}

}  // namespace
}  // namespace nodelist
