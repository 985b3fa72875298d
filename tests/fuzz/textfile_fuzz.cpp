// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the buffered text reader: random bytes read line by line with the NodeList or the
// general text rules, through ReadLine and ReadLineView in turn, over buffers of many sizes,
// against a model of the line rules.
//
// Input: a flag byte (bit 0 general rules, bits 1-3 buffer size), a byte whose bits choose
// the reader of each line, then the file's bytes.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/iocodes.h"
#include "text/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input = fuzz::InputOf(data, size);
  const std::uint8_t flags = input.Byte();
  const std::uint8_t readers = input.Byte();
  const bool general = (flags & 1) != 0;
  const std::string& dir = fuzz::FreshScratch();
  fuzz::WriteFile(dir + "TEXT", input.rest);

  text::TextFile file;
  text::AssignText(file, dir + "TEXT",
                   general ? text::LineRules::kGeneralText : text::LineRules::kNodeList);
  static constexpr std::size_t kSizes[] = {128, 255, 256, 257, 300, 511, 4096, 32764};
  const std::size_t bufferSize = kSizes[(flags >> 1) & 7];
  if (bufferSize != text::kDefaultBufferSize) {
    file.sizedBlock = std::make_unique<char[]>(bufferSize);
    file.bufferSize = bufferSize;
  }
  fuzz::Expect(text::OpenTextRead(file) == platform::kIoOk, "open");
  fuzz::ModelText model(input.rest, general);
  std::string line;
  std::string scratch;
  for (unsigned n = 0; n < input.rest.size() + 2; ++n) {
    fuzz::Expect(text::TextEof(file) == model.Eof(),
                 "TextEof before line " + std::to_string(n + 1));
    const std::string want = model.Line();
    if ((readers >> (n % 8)) & 1) {
      std::string_view view;
      fuzz::Expect(text::ReadLineView(file, view, scratch) == platform::kIoOk, "ReadLineView");
      fuzz::Expect(view == want, "ReadLineView line " + std::to_string(n + 1));
    } else {
      fuzz::Expect(text::ReadLine(file, line) == platform::kIoOk, "ReadLine");
      fuzz::Expect(line == want, "ReadLine line " + std::to_string(n + 1));
    }
    if (model.Eof() && want.empty()) {
      break;
    }
  }
  fuzz::Expect(text::TextEof(file), "the end is reached");
  (void)text::CloseText(file);
  return 0;
}
