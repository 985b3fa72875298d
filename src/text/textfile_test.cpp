// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/textfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "platform/iocodes.h"
#include "support/scratch.h"

namespace text {
namespace {

namespace fs = std::filesystem;

class TextFileTest : public support::ScratchTest {
 protected:
  std::string Path(const std::string& name) const { return At(name); }
  // Answers the path of the file it makes, so that the call can stand directly as the path
  // argument of OpenWithBuffer.
  std::string Write(const std::string& name, const std::string& bytes) const {
    MakeFile(name, bytes);
    return Path(name);
  }
};

// The line rules written out plainly, one byte at a time: the reference for the block reader.
std::vector<std::string> ReferenceLines(const std::string& bytes, LineRules rules) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  // A Ctrl-Z where a line would start adds no line: "a\r\n\x1a" gives just "a".
  while (i < bytes.size() && bytes[i] != '\x1a') {
    std::string line;
    bool ended = false;
    while (i < bytes.size()) {
      const char c = bytes[i];
      if (c == '\x1a') {
        // Leaves `ended` false, so the characters before the Ctrl-Z still count as a line and the
        // reading stops after it: "b\x1a" gives "b".
        break;
      }
      ++i;
      if (c == '\r') {
        // The LF has to be consumed with its CR. Otherwise it would start the next line as a
        // character under the NodeList rules, or end an extra empty line under the general ones.
        if (i < bytes.size() && bytes[i] == '\n') {
          ++i;
        }
        ended = true;
        break;
      }
      if (c == '\n' && rules == LineRules::kGeneralText) {
        ended = true;
        break;
      }
      // Characters past the limit are consumed but dropped, so the line end after them is still
      // found: of 300 characters 255 stay, and the next line starts where it should.
      if (line.size() < kMaxLineLength) {
        line += c;
      }
    }
    lines.push_back(line);
    if (!ended) {
      break;
    }
  }
  return lines;
}

enum class Reader { kLine, kView };

std::vector<std::string> ReadAll(TextFile& file, Reader reader) {
  std::vector<std::string> lines;
  std::string scratch;
  while (!TextEof(file)) {
    if (reader == Reader::kLine) {
      EXPECT_EQ(ReadLine(file, scratch), platform::kIoOk);
      lines.push_back(scratch);
    } else {
      std::string_view view;
      EXPECT_EQ(ReadLineView(file, view, scratch), platform::kIoOk);
      lines.emplace_back(view);
    }
    if (lines.size() > 100000) {
      ADD_FAILURE() << "reader does not reach the end";
      break;
    }
  }
  return lines;
}

// Opens `path` with a buffer of `bufferSize` bytes (the default one for 128).
void OpenWithBuffer(TextFile& file, const std::string& path, std::size_t bufferSize,
                    LineRules rules = LineRules::kNodeList) {
  AssignText(file, path, rules);
  if (bufferSize != kDefaultBufferSize) {
    file.sizedBlock = std::make_unique<char[]>(bufferSize);
    file.bufferSize = bufferSize;
  }
  ASSERT_EQ(OpenTextRead(file), platform::kIoOk);
}

TEST_F(TextFileTest, NodeListLineRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(300, 'x');
  const std::vector<Case> cases{
      {"CR LF ends lines", "a\r\nb\r\n", {"a", "b"}},
      {"a lone CR ends a line", "a\rb", {"a", "b"}},
      {"a lone LF is a character", "a\nb\r\n", {"a\nb"}},
      {"LF only gives one line", "x\ny\nz\n", {"x\ny\nz\n"}},
      {"Ctrl-Z ends the file mid-line",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"Ctrl-Z after the last line", "a\r\n\x1a", {"a"}},
      {"Ctrl-Z after a CR", "a\r\x1a\n", {"a"}},
      {"last line without line end", "a\r\nb", {"a", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"empty file", "", {}},
      {"300 characters keep 255", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
  };
  for (const Case& c : cases) {
    for (Reader reader : {Reader::kLine, Reader::kView}) {
      TextFile file;
      OpenWithBuffer(file, Write("case.txt", c.bytes), kFullBufferSize);
      EXPECT_EQ(ReadAll(file, reader), c.lines) << c.what;
      EXPECT_EQ(CloseText(file), platform::kIoOk);
    }
  }
}

TEST_F(TextFileTest, GeneralTextRules) {
  TextFile file;
  // LF, CR and CR LF each end a line here, and two LFs in a row give an empty line. The "f" stands
  // behind the Ctrl-Z and must not appear; its literal is separate because "f" is a hex digit too.
  OpenWithBuffer(file,
                 Write("ticket.tic",
                       "a\nb\rc\r\nd\n\ne\x1a"
                       "f"),
                 kDefaultBufferSize, LineRules::kGeneralText);
  EXPECT_EQ(ReadAll(file, Reader::kLine), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
}

// Random contents with line ends, long lines and the odd Ctrl-Z, read through buffers of
// several sizes, so that every kind of line end falls on a block boundary somewhere.
TEST_F(TextFileTest, BlockReaderAgreesWithTheRulesAcrossBlockBoundaries) {
  std::mt19937 random(12345);
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    while (bytes.size() < 40000) {
      const unsigned kind = random() % 20;
      if (kind < 12) {
        bytes += "\r\n";
      } else if (kind < 14) {
        bytes += '\r';
      } else if (kind < 16) {
        bytes += '\n';
      } else if (kind == 16) {
        bytes += std::string(200 + random() % 200, 'L');
      } else {
        bytes += std::string(random() % 90, static_cast<char>('a' + random() % 26));
      }
    }
    if (round % 4 == 3) {
      bytes.insert(random() % bytes.size(), 1, '\x1a');
    }
    const std::string path = Write("random.txt", bytes);
    for (LineRules rules : {LineRules::kNodeList, LineRules::kGeneralText}) {
      const std::vector<std::string> expected = ReferenceLines(bytes, rules);
      for (std::size_t size :
           {kDefaultBufferSize, std::size_t{255}, std::size_t{1000}, kFullBufferSize}) {
        for (Reader reader : {Reader::kLine, Reader::kView}) {
          TextFile file;
          OpenWithBuffer(file, path, size, rules);
          EXPECT_EQ(ReadAll(file, reader), expected) << "round " << round << " buffer " << size;
          EXPECT_EQ(CloseText(file), platform::kIoOk);
        }
      }
    }
  }
}

TEST_F(TextFileTest, ReadingAtTheEndGivesAnEmptyLineAndNoError) {
  TextFile file;
  OpenWithBuffer(file, Write("one.txt", "only\r\n"), kDefaultBufferSize);
  std::string line = "stale";
  ASSERT_EQ(ReadLine(file, line), platform::kIoOk);
  EXPECT_EQ(line, "only");
  EXPECT_TRUE(TextEof(file));
  line = "stale";
  EXPECT_EQ(ReadLine(file, line), platform::kIoOk);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(TextEof(file));
}

TEST_F(TextFileTest, ViewPointsIntoTheBufferWhenTheLineLiesInIt) {
  TextFile file;
  OpenWithBuffer(file, Write("view.txt", "first line\r\nsecond\r\n"), kFullBufferSize);
  std::string scratch;
  std::string_view view;
  ASSERT_EQ(ReadLineView(file, view, scratch), platform::kIoOk);
  EXPECT_EQ(view, "first line");
  EXPECT_EQ(view.data(), BufferOf(file));  // no copy
  EXPECT_TRUE(scratch.empty());
}

TEST_F(TextFileTest, WritesLinesWithCrLfAndNoCtrlZ) {
  TextFile file;
  AssignText(file, Path("out.txt"));
  ASSERT_EQ(CreateText(file), platform::kIoOk);
  std::string expected;
  for (int i = 0; i < 500; ++i) {  // many blocks of the 128-byte default buffer
    const std::string line = "line " + std::to_string(i) + std::string(i % 37, '-');
    ASSERT_EQ(WriteLine(file, line), platform::kIoOk);
    expected += line + "\r\n";
  }
  ASSERT_EQ(WriteText(file, ";I"), platform::kIoOk);
  ASSERT_EQ(WriteText(file, std::string(300, 'w')), platform::kIoOk);
  expected += ";I" + std::string(300, 'w');
  ASSERT_EQ(CloseText(file), platform::kIoOk);
  EXPECT_EQ(Contents("out.txt"), expected);
}

TEST_F(TextFileTest, WritesWholeBlocksOnly) {
  TextFile file;
  AssignText(file, Path("blocks.txt"));
  file.sizedBlock = std::make_unique<char[]>(kFullBufferSize);
  file.bufferSize = kFullBufferSize;
  ASSERT_EQ(CreateText(file), platform::kIoOk);
  const std::string line(78, 'n');
  std::size_t written = 0;
  while (written < kFullBufferSize - 200) {
    ASSERT_EQ(WriteLine(file, line), platform::kIoOk);
    written += 80;
  }
  EXPECT_EQ(fs::file_size(Path("blocks.txt")), 0u);  // still in the buffer
  while (written < kFullBufferSize + 200) {
    ASSERT_EQ(WriteLine(file, line), platform::kIoOk);
    written += 80;
  }
  EXPECT_EQ(fs::file_size(Path("blocks.txt")), kFullBufferSize);  // exactly one block
  ASSERT_EQ(FlushText(file), platform::kIoOk);
  EXPECT_EQ(fs::file_size(Path("blocks.txt")), written);
  ASSERT_EQ(CloseText(file), platform::kIoOk);
}

TEST_F(TextFileTest, ReopeningKeepsTheBufferAndStartsAtLineOne) {
  TextFile file;
  OpenWithBuffer(file, Write("re.txt", "one\r\ntwo\r\n"), 1000);
  std::string line;
  ASSERT_EQ(ReadLine(file, line), platform::kIoOk);
  ASSERT_EQ(CloseText(file), platform::kIoOk);
  ASSERT_EQ(OpenTextRead(file), platform::kIoOk);
  EXPECT_EQ(file.bufferSize, 1000u);
  ASSERT_EQ(ReadLine(file, line), platform::kIoOk);
  EXPECT_EQ(line, "one");
}

// A look at a header reads no more than the first 64 KiB, whatever the buffer: a first line
// that does not end there is what a whole read keeps of it (its first 255 characters), and the
// file then reads as ended, with the cut said. Lines that end within the look read as ever, and
// once the look is over the reads go on to the end.
TEST_F(TextFileTest, AHeaderLookReadsTheFirst64KiBAtMost) {
  const std::string endless = std::string(300, 'h') + std::string(200 * 1024, 'x') + "\r\nnext\r\n";
  std::string ordinary = ";A header\r\n";
  while (ordinary.size() < 200 * 1024) {
    ordinary += ",1,Node,Place,Sysop,-Unpublished-,300\r\n";
  }
  for (const std::size_t bufferSize : {kDefaultBufferSize, kFullBufferSize}) {
    SCOPED_TRACE(bufferSize);
    TextFile file;
    OpenWithBuffer(file, Write("endless", endless), bufferSize);  // to give it the buffer
    ASSERT_EQ(CloseText(file), 0);
    ASSERT_EQ(OpenTextReadHeader(file), 0);
    std::string line;
    ASSERT_EQ(ReadLine(file, line), 0);
    EXPECT_EQ(line, std::string(255, 'h'));
    EXPECT_TRUE(file.lookCut);
    EXPECT_EQ(file.readSoFar, kHeaderLookSize);
    ASSERT_EQ(ReadLine(file, line), 0);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(TextEof(file));
    ASSERT_EQ(CloseText(file), 0);

    AssignText(file, Write("ordinary", ordinary));
    ASSERT_EQ(OpenTextReadHeader(file), 0);
    ASSERT_EQ(ReadLine(file, line), 0);
    EXPECT_EQ(line, ";A header");
    EXPECT_FALSE(file.lookCut);
    EndHeaderLook(file);
    std::size_t lines = 1;
    while (!TextEof(file)) {
      ASSERT_EQ(ReadLine(file, line), 0);
      ++lines;
    }
    EXPECT_EQ(lines, ReferenceLines(ordinary, LineRules::kNodeList).size());
    EXPECT_FALSE(file.lookCut);
    ASSERT_EQ(CloseText(file), 0);
    // An open for the whole file after a look reads it all.
    ASSERT_EQ(OpenTextRead(file), 0);
    EXPECT_EQ(file.readLimit, -1);
    ASSERT_EQ(CloseText(file), 0);
  }
}

TEST_F(TextFileTest, OperationsOnTheWrongStateAnswerDosCodes) {
  TextFile file;
  AssignText(file, Path("state.txt"));
  std::string line;
  EXPECT_EQ(ReadLine(file, line), 104);  // File not open for input.
  EXPECT_EQ(WriteLine(file, "x"), 105);  // File not open for output.
  EXPECT_EQ(CloseText(file), platform::kIoFileNotOpen);
  EXPECT_EQ(OpenTextRead(file), platform::kIoFileNotFound);
  EXPECT_FALSE(IsOpen(file));
  ASSERT_EQ(CreateText(file), platform::kIoOk);
  EXPECT_EQ(ReadLine(file, line), 104);
  ASSERT_EQ(CloseText(file), platform::kIoOk);
  EXPECT_EQ(CloseText(file), platform::kIoFileNotOpen);
}

// A read error met while TextEof fills the buffer is answered by the next read, not lost.
// Reading the process's own memory from address 0 fails with EIO, a real read error.
TEST_F(TextFileTest, ReadErrorFromTextEofIsAnsweredByTheNextRead) {
  TextFile file;
  AssignText(file, "/proc/self/mem");
  ASSERT_EQ(OpenTextRead(file), platform::kIoOk);
  EXPECT_FALSE(TextEof(file));
  std::string line;
  EXPECT_EQ(ReadLine(file, line), platform::kIoDiskRead);
  std::string_view view;
  EXPECT_EQ(ReadLineView(file, view, line), platform::kIoDiskRead);
  EXPECT_EQ(CloseText(file), platform::kIoOk);
}

}  // namespace
}  // namespace text
