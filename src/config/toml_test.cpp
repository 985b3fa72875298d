// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/toml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/layout.h"

namespace config {
namespace {

// Joined for failure messages: one FormatProblem line for each problem under the fixed name
// t.toml, and an empty string when there are none.
std::string ProblemsText(const std::vector<Problem>& problems) {
  std::string text;
  for (const Problem& problem : problems) {
    text += FormatProblem("t.toml", problem) + "\n";
  }
  return text;
}

// Takes a string, not a char, because a character such as "é" is two bytes in UTF-8 and
// std::string(count, char) can only repeat one. Repeated("é", 2048) is thus 4096 bytes.
std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// For texts that must be accepted. GoogleTest's ASSERT macros need a function returning void, so
// this one uses EXPECT and returns the record even after a refusal; the caller's own checks then
// run on an incomplete record.
ConfigRecord Built(const std::string& toml) {
  TomlResult result = RecordFromToml(toml, "t.toml");
  EXPECT_TRUE(result.errors.empty()) << ProblemsText(result.errors) << toml;
  return result.record;
}

// build -> dump -> build must give the same bytes.
void ExpectDumpBuildsBack(const RecordBytes& bytes) {
  // `bytes` must already be what EncodeRecord writes: the comparison covers reserved bytes and
  // string tails too, which the TOML text cannot carry. The callers pass the output of
  // EncodeRecord for this reason.
  std::string dumped = TomlFromRecord(DecodeRecord(bytes));
  TomlResult again = RecordFromToml(dumped, "dump.toml");
  // ASSERT leaves only this helper, so a calling test goes on with its next record after a failure
  // here.
  ASSERT_TRUE(again.errors.empty()) << ProblemsText(again.errors) << dumped;
  RecordBytes back = EncodeRecord(again.record);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // Stops at the first byte that differs and names its offset in the record, from which the
    // layout tells the field.
    ASSERT_EQ(back[at], bytes[at]) << "byte " << at << " of\n" << dumped;
  }
}

// Every element of every field set, with quotes, backslashes, control and high CP437 bytes.
TEST(TomlConfig, FullRecordRoundTrips) {
  ConfigRecord record;
  // Runs on across all fields, unlike k, which starts again at 0 for each field, so neighbouring
  // elements get different values and a mix-up between two of them shows.
  int n = 0;
  for (const FieldLayout& field : RecordLayout()) {
    for (std::size_t k = 0; k < field.elements; ++k, ++n) {
      // The field table gives each element as a variant of pointers, and the lambda picks a value
      // by the type pointed to. Booleans alternate; 16-bit signed numbers climb from -32768 for
      // even k and fall from 32767 for odd k, so both ends of the range are written; other numbers
      // take n, cut to their width.
      std::visit(
          [&](auto* element) {
            using T = std::remove_pointer_t<decltype(element)>;
            if constexpr (std::is_same_v<T, std::string>) {
              // Six awkward bytes come first: quote, backslash, two control characters and two
              // above ASCII. The number after them tells elements apart where the field is long
              // enough to keep it.
              std::string text = "\"\\\x01\x7F\x81\xFF" + std::to_string(n);
              // The padding alone is as long as the field, so the cut to capacity leaves a string
              // that fills its field to the last byte. Its character moves through 0x80 to 0xFF as
              // n grows: n = 0 pads with 0x80, n = 127 with 0xFF, n = 128 with 0x80 again.
              text += std::string(field.capacity, static_cast<char>(0x80 + n % 128));
              *element = text.substr(0, field.capacity);
            } else if constexpr (std::is_same_v<T, bool>) {
              *element = n % 2 == 0;
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
              *element = static_cast<T>(k % 2 == 0 ? -32768 + n : 32767 - n);
            } else {
              *element = static_cast<T>(n);
            }
          },
          FieldElement(record, field, k));
    }
  }
  // The loop has put running numbers into the counts, which may lie outside what RecordFromToml
  // accepts. They are set here to the largest values it takes: 13, 100 and 255.
  record.SectionCount = 13;
  record.ForwardCount = 100;
  record.MailerCount = 255;
  ExpectDumpBuildsBack(EncodeRecord(record));
}

// Any bytes dump to TOML that builds the same record, with reserved bytes and the bytes after
// each string written as zero.
TEST(TomlConfig, ArbitraryRecordDumpsToItsCanonicalBytes) {
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a failing
  // round comes back on every run.
  std::mt19937 random(7399);
  for (int round = 0; round < 20; ++round) {
    RecordBytes bytes;
    for (std::uint8_t& byte : bytes) {
      byte = static_cast<std::uint8_t>(random());
    }
    // A count out of range would be refused when the dump is read back. The remainders bring any
    // byte into 0 to 13 and 0 to 100; MailerCount needs no such step, as it may be any value from
    // 0 to 255.
    bytes[1359] %= 14;   // SectionCount
    bytes[1360] %= 101;  // ForwardCount
    // Decoding and encoding once drops what random bytes leave in reserved places and behind
    // strings; without it the byte comparison would fail on data the text never held.
    ExpectDumpBuildsBack(EncodeRecord(DecodeRecord(bytes)));
  }
  // Counts below the number of filled entries keep the entries.
  ConfigRecord record;
  // Tables are filled by position, so the entry at index 5 comes back in its place only if the
  // dump also writes the five sections before it, although the count says 1. In the same way index
  // 99 needs a hundredth [[Forward]] table.
  record.SectionCount = 1;
  record.SectionNodeList[5] = "SIXTH";
  record.ForwardAddress[99] = "1:2/3";
  record.ArchiverOffset[10] = -4;
  ExpectDumpBuildsBack(EncodeRecord(record));
}

// Checks the conversion in both directions: UTF-8 in the text, one code page 437 byte per
// character in the record, and UTF-8 again in the dump.
TEST(TomlConfig, StringsAreCodePage437InTheRecord) {
  ConfigRecord record = Built(
      "SysopName = \"Jürgen Müß\"\n"
      "OwnerAddress = \"ÇüéâäàåçêëèïîìÄÅ\"\n"
      "LogFile = \"\\u0000▒\"\n");
  EXPECT_EQ(record.SysopName, "J\x81rgen M\x81\xE1");
  // The sixteen letters were chosen to follow the code page's own order, so they must come out as
  // the unbroken run 0x80 to 0x8F.
  EXPECT_EQ(record.OwnerAddress,
            "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F");
  // The length is given because a zero byte begins the string: built from the bare literal, the
  // expected value would be empty.
  EXPECT_EQ(record.LogFile, std::string("\0\xB1", 2));
  // Dumped back as UTF-8.
  std::string dumped = TomlFromRecord(record);
  EXPECT_NE(dumped.find("SysopName = \"Jürgen Müß\""), std::string::npos) << dumped;
  // TOML allows no raw control character in a string, so the zero byte must come back as an
  // escape, while the character above ASCII stands as itself.
  EXPECT_NE(dumped.find("LogFile = \"\\u0000▒\""), std::string::npos) << dumped;
}

// Attribute words and section masks are bits, written so; every other number in decimal.
TEST(TomlConfig, DumpWritesMasksInHexadecimal) {
  ConfigRecord record;
  record.ForwardCount = 1;
  record.ForwardAttribute[0] = 0x0181;
  record.ForwardSections[0] = 5;
  record.MailerCount = 16;
  record.ArchiverOffset[0] = -2;
  const std::string dumped = TomlFromRecord(record);
  // The line breaks on both sides tie each match to a whole line, so that "MailerCount = 16" is
  // not found inside a longer number. Masks are padded to four digits: 5 is written 0x0005.
  for (const char* line : {"\nAttribute = 0x0181\n", "\nSections = 0x0005\n",
                           "\nMailerCount = 16\n", "\nOffset = -2\n"}) {
    EXPECT_NE(dumped.find(line), std::string::npos) << line << dumped;
  }
}

// A count that is written wins over the number of tables given. Lower than that number, it passes
// without a warning and the further tables stay in the record.
TEST(TomlConfig, CountsMayBeLowerThanTheTables) {
  TomlResult result = RecordFromToml(
      "SectionCount = 1\n"
      "[[Section]]\nNodeList = \"NODELIST\"\nNodeDiff = \"NODEDIFF\"\n"
      "[[Section]]\nNodeList = \"PNT\"\nNodeDiff = \"PNTDIFF\"\n",
      "t.toml");
  EXPECT_TRUE(result.errors.empty()) << ProblemsText(result.errors);
  EXPECT_TRUE(result.warnings.empty()) << ProblemsText(result.warnings);
  EXPECT_EQ(result.record.SectionCount, 1);
  EXPECT_EQ(result.record.SectionNodeList[1], "PNT");

  // A count above the tables is taken, but pointed out.
  result = RecordFromToml("ForwardCount = 2\n[[Forward]]\nName = \"A\"\n", "t.toml");
  EXPECT_TRUE(result.errors.empty()) << ProblemsText(result.errors);
  // ASSERT, because the next lines index the first warning and would read past the end of an empty
  // list.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].key, "ForwardCount");
  // The warning points at the line of the count, not at the tables that fall short of it.
  EXPECT_EQ(result.warnings[0].line, 1u);
  EXPECT_EQ(result.record.ForwardCount, 2);
}

// Hexadecimal, binary and signed decimal forms give the same kind of number: 0b101 is 5. The two
// offsets are the ends of the signed 16-bit range, and the second [[Archiver]] table fills index
// 1.
TEST(TomlConfig, IntegersInAnyTomlNotation) {
  ConfigRecord record = Built(
      "[[Forward]]\nAttribute = 0x0181\nSections = 0b101\n"
      "[[Archiver]]\nOffset = -32768\n[[Archiver]]\nOffset = 32767\n");
  EXPECT_EQ(record.ForwardAttribute[0], 0x0181);
  EXPECT_EQ(record.ForwardSections[0], 5);
  EXPECT_EQ(record.ArchiverOffset[0], -32768);
  EXPECT_EQ(record.ArchiverOffset[1], 32767);
}

TEST(TomlConfig, SignatureIsTakenAsWrittenWithAWarning) {
  struct Case {
    std::string signature;
    bool warned;
  };
  // No warning goes to an empty signature or to pairs of upper-case digits. The others fail in one
  // way each: lower case in "504b", an odd number of digits in "ABC", characters that are no
  // hexadecimal digits in "RAR!" and "1G".
  const Case cases[] = {
      {"504B0304", false}, {"60EA", false}, {"", false},  {"504b", true},
      {"ABC", true},       {"RAR!", true},  {"1G", true},
  };
  for (const Case& c : cases) {
    TomlResult result =
        RecordFromToml("\n[[Archiver]]\nSignature = \"" + c.signature + "\"\n", "t.toml");
    EXPECT_TRUE(result.errors.empty()) << ProblemsText(result.errors);
    // Even a doubtful signature goes into the record unchanged; the warning neither corrects nor
    // drops it.
    EXPECT_EQ(result.record.ArchiverSignature[0], c.signature);
    ASSERT_EQ(result.warnings.size(), c.warned ? 1u : 0u) << c.signature;
    if (c.warned) {
      EXPECT_EQ(result.warnings[0].key, "Archiver[1].Signature");
      EXPECT_EQ(result.warnings[0].line, 3u);
    }
  }
}

// Each text holds one mistake and must give exactly one error, so a refusal may not bring
// follow-up errors or warnings with it.
TEST(TomlConfig, RefusesValuesThatDoNotFit) {
  struct Case {
    std::string toml;
    std::string key;
    unsigned line;
    std::string reason;  // a part of the reason
  };
  std::string fourteenSections;
  for (int i = 0; i < 14; ++i) {
    fourteenSections += "[[Section]]\nNodeList = \"L\"\n";
  }
  // Nested deeper than any parser should be asked to build: 300,000 dotted parts.
  std::string dottedKey = "a";
  for (int i = 1; i < 300000; ++i) {
    dottedKey += ".a";
  }
  const std::string headerParts = dottedKey;
  const auto repeated = [](const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
      text += part;
    }
    return text;
  };
  // Exactly kDeepestNesting parts, so alone it passes the nesting check and is refused only as an
  // unknown key. One level more, from a [[Forward]] header above it or a further ".q", makes 17.
  const std::string sixteenParts = "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p";
  // Nesting counts from the key. With "a = {b = {b = ...", a lies at level 1 and the b after the
  // sixteenth brace at 17. With "LogFile = [[...", the sixteenth bracket opens level 17. In the
  // mixed case x is 1, the two arrays 2 and 3, a.b reaches 5, and the twelfth bracket after it 17.
  // Brackets are refused as they open, hence 17 for 300,000 of them, but a dotted key is read to
  // its end first and reports its full depth. A key's length includes its quotes: 300 characters
  // quoted are 302.
  const std::vector<Case> cases = {
      {"NodeListPath = \"" + std::string(4096, 'p') + "\"", "NodeListPath", 1,
       "too long for a path: 4096 bytes, at most 4095"},
      // The system counts the bytes of UTF-8: 2,048 characters of two bytes each.
      {"LogFile = \"" + Repeated("é", 2048) + "\"", "LogFile", 1,
       "too long for a path: 4096 bytes"},
      {"SysopName = \"" + std::string(82, 's') + "\"", "SysopName", 1,
       "too long: 82 characters, at most 81"},
      {"\n[[Section]]\nNodeList = \"" + std::string(224, 'N') + "\"", "Section[1].NodeList", 3,
       "too long for a base name: 224 bytes, at most 223"},
      {"[[Forward]]\n[[Forward]]\nName = \"" + std::string(36, 'n') + "\"", "Forward[2].Name", 3,
       "too long for a message's addressee: 36 characters, at most 35"},
      {"[[Archiver]]\nSwitches = \"" + std::string(131072, 'q') + "\"", "Archiver[1].Switches", 2,
       "too long for a command: 131072 bytes, at most 131071"},
      {"[[Archiver]]\nSignature = \"504B0304050607\"", "Archiver[1].Signature", 2,
       "too long: 14 characters, at most 13"},
      {"OwnerAddress = \"" + std::string(62, '1') + "\"", "OwnerAddress", 1, "at most 61"},
      {"SectionCount = 14", "SectionCount", 1, "out of range: 14, allowed 0 to 13"},
      {"ForwardCount = 101", "ForwardCount", 1, "allowed 0 to 100"},
      {"MailerCount = 256", "MailerCount", 1, "allowed 0 to 255"},
      {"MailerCount = -1", "MailerCount", 1, "out of range"},
      {"[[Archiver]]\nOffset = 32768", "Archiver[1].Offset", 2, "allowed -32768 to 32767"},
      {"[[Forward]]\nAttribute = 65536", "Forward[1].Attribute", 2, "allowed 0 to 65535"},
      {"[[Forward]]\nSections = -1", "Forward[1].Sections", 2, "out of range"},
      {"Colour = 1", "Colour", 1, "unknown key"},
      {"[[Forward]]\nNmae = \"x\"", "Forward[1].Nmae", 2, "unknown key"},
      {"[[Archiver]]\nNodeList = \"x\"", "Archiver[1].NodeList", 2, "unknown key"},
      {"[Misc]\nx = 1", "Misc", 1, "unknown key"},
      {"CheckCrc = \"yes\"", "CheckCrc", 1, "wrong type: expected a boolean"},
      {"CheckCrc = 1", "CheckCrc", 1, "found an integer"},
      {"SectionCount = \"1\"", "SectionCount", 1, "expected an integer, found a string"},
      {"MailerCount = 1.5", "MailerCount", 1, "found a floating-point number"},
      {"SysopName = 5", "SysopName", 1, "expected a string"},
      {"LogFile = [\"a\"]", "LogFile", 1, "found an array"},
      {"Section = 3", "Section", 1, "expected [[Section]] tables"},
      {"[Section]\nNodeList = \"X\"", "Section", 1, "wrong type"},
      {"Forward = [1]", "Forward[1]", 1, "expected a table"},
      {fourteenSections, "Section[14]", 27, "too many [[Section]] tables: at most 13"},
      {"SysopName = \"Zoë \U0001F600\"", "SysopName", 1, "no code page 437 form"},
      {"\n\nForwardTemplate = \"€.txt\"", "ForwardTemplate", 3, "no code page 437 form"},
      {"SysopName = ", "", 1, "syntax error"},
      {"SysopName = \"a\"\nSysopName = \"b\"", "", 2, "syntax error"},
      // Keys and values nested deeper than a configuration can be, or keys longer than any.
      {dottedKey + " = 1", "", 1, "nested 300000 levels deep: a configuration has two levels"},
      {"SysopName = \"x\"\n[" + headerParts + "]", "", 2, "nested 300000 levels deep"},
      {"[[Forward]]\n" + sixteenParts + " = 1", "", 2, "nested 17 levels deep"},
      {"[[" + sixteenParts + ".q]]", "", 1, "nested 17 levels deep"},
      {"a = " + repeated("{b = ", 20) + "1" + repeated("}", 20), "", 1, "nested 17 levels deep"},
      {"LogFile = " + repeated("[", 300000) + repeated("]", 300000), "", 1, "nested 17 levels"},
      {"x = [1, [2, {a.b = " + repeated("[", 12) + "]}]]", "", 1, "nested 17 levels deep"},
      {std::string(300, 'k') + " = 1", "", 1, "a key of 300 characters: no more than 256"},
      {"[[Forward]]\n\"" + std::string(300, 'k') + "\" = 1", "", 2, "a key of 302 characters"},
      // Within the limits the key is unknown, as before.
      {sixteenParts + " = 1", "a", 1, "unknown key"},
      {std::string(256, 'k') + " = 1", std::string(256, 'k'), 1, "unknown key"},
  };
  for (const Case& c : cases) {
    TomlResult result = RecordFromToml(c.toml, "t.toml");
    EXPECT_TRUE(result.warnings.empty()) << c.toml << "\n" << ProblemsText(result.warnings);
    // Must stop this test when the count is wrong, since errors[0] is read next.
    ASSERT_EQ(result.errors.size(), 1u) << c.toml << "\n" << ProblemsText(result.errors);
    const Problem& error = result.errors[0];
    EXPECT_EQ(error.key, c.key) << c.toml;
    EXPECT_EQ(error.line, c.line) << c.toml;
    // Only a part of the reason is compared, so the table can leave out wording that belongs to
    // the parser or repeats between cases.
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.toml << "\n" << error.reason;
  }
}

// A TOML file is read as it is, so paths, commands and names are held only to what the system
// or the message takes; a text longer than its field in the binary record is taken and noted
// for dorvane-cfg build, which cannot write it.
TEST(TomlConfig, TextsBeyondTheRecordAreTakenAndNoted) {
  // Several texts sit exactly on a limit: 4095 bytes for a path, 223 for a base name and 35
  // characters for an addressee are the longest accepted. The 40 and 61 character texts just fill
  // their fields in the binary record, so nothing is noted for them.
  const struct {
    std::string toml;
    std::string key;  // empty: the record holds the text
    unsigned line;
    std::string noted;
  } cases[] = {
      {"NodeListPath = \"" + std::string(4095, 'p') + "\"", "NodeListPath", 1,
       "4095 characters, more than the 40 the binary record holds"},
      {"NodeListPath = \"" + std::string(40, 'p') + "\"", "", 0, ""},
      {"\nCompilerCommand = \"/usr/bin/crashlist /var/spool/ftn/nodelist/\"", "CompilerCommand", 2,
       "43 characters, more than the 40 the binary record holds"},
      {"[[Archiver]]\nName = \"/usr/bin/unzip\"", "Archiver[1].Name", 2,
       "14 characters, more than the 12"},
      {"[[Archiver]]\nSwitches = \"-o -j -q -q -q -q\"", "Archiver[1].Switches", 2,
       "17 characters, more than the 15"},
      // A message counts characters: 35 of two bytes each fit.
      {"[[Forward]]\nName = \"" + Repeated("ü", 35) + "\"", "Forward[1].Name", 2,
       "35 characters, more than the 25"},
      {"[[Section]]\nNodeDiff = \"" + std::string(223, 'D') + "\"", "Section[1].NodeDiff", 2,
       "223 characters, more than the 12"},
      {"OwnerAddress = \"" + std::string(61, '1') + "\"", "", 0, ""},
  };
  for (const auto& c : cases) {
    // Names the case in failure messages; the cut keeps a path of 4095 characters out of them.
    SCOPED_TRACE(c.toml.substr(0, 60));
    const TomlResult result = RecordFromToml(c.toml, "t.toml");
    EXPECT_TRUE(result.errors.empty()) << ProblemsText(result.errors);
    // An empty key marks a text the binary record can hold; the checks below need a note to look
    // at, so the case ends here.
    if (c.key.empty()) {
      EXPECT_TRUE(result.beyondRecord.empty()) << ProblemsText(result.beyondRecord);
      continue;
    }
    ASSERT_EQ(result.beyondRecord.size(), 1u) << ProblemsText(result.beyondRecord);
    EXPECT_EQ(result.beyondRecord[0].key, c.key);
    EXPECT_EQ(result.beyondRecord[0].line, c.line);
    EXPECT_NE(result.beyondRecord[0].reason.find(c.noted), std::string::npos)
        << result.beyondRecord[0].reason;
  }
  const ConfigRecord record = Built("[[Forward]]\nName = \"" + Repeated("ü", 35) + "\"");
  // The name is neither cut to the 25 characters of the binary field nor counted in UTF-8 bytes:
  // 70 bytes of text become 35 bytes, one per character.
  EXPECT_EQ(record.ForwardName[0], std::string(35, '\x81'));
}

// One reading collects the refusals of the whole text in the order of its lines, instead of
// stopping at the first.
TEST(TomlConfig, ReportsEveryRefusalWithFileLineAndKey) {
  TomlResult result = RecordFromToml(
      "SysopName = 1\n"
      "Unknown = true\n"
      "[[Archiver]]\n"
      "Signature = \"504B0304050607\"\n",
      "conf/my.toml");
  ASSERT_EQ(result.errors.size(), 3u) << ProblemsText(result.errors);
  // A Problem carries no file name, so FormatProblem is given it; the key is left as
  // RecordFromToml built it.
  EXPECT_EQ(FormatProblem("conf/my.toml", result.errors[0]),
            "conf/my.toml:1: SysopName: wrong type: expected a string, found an integer");
  EXPECT_EQ(FormatProblem("conf/my.toml", result.errors[1]),
            "conf/my.toml:2: Unknown: unknown key");
  EXPECT_EQ(FormatProblem("conf/my.toml", result.errors[2]),
            "conf/my.toml:4: Archiver[1].Signature: too long: 14 characters, at most 13");

  result = RecordFromToml("a = \"\n", "x.toml");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].column, 0u);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the text
  // after the line number is left open.
  EXPECT_EQ(FormatProblem("x.toml", result.errors[0]).rfind("x.toml:1:", 0), 0u);
}

}  // namespace
}  // namespace config
