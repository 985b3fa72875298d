// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/buffers.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/memory.h"
#include "report/report.h"

namespace text {
namespace {

// Below this a block is not worth taking: the file keeps its 128-byte default buffer.
constexpr std::size_t kSmallestSizedBuffer = 255;

}  // namespace

void AssignSizedBuffer(report::Log& log, TextFile& file, std::string_view name,
                       std::string_view shortageText) {
  ReleaseSizedBuffer(file);
  AssignText(file, name, LineRules::kNodeList);
  std::size_t size = std::min(kFullBufferSize, platform::LargestFreeBlock());
  if (size >= kSmallestSizedBuffer) {
    file.sizedBlock.reset(new (std::nothrow) char[size]);
    if (file.sizedBlock) {
      file.bufferSize = size;
    } else {
      size = 0;  // the probe promised more than could be had: report what was really got
    }
  }
  if (size != kFullBufferSize) {
    report::Warning(log, shortageText);
    const std::string adjusted = "Buffer adjusted to " + std::to_string(size) + ". " +
                                 std::to_string(kFullBufferSize - size) + " bytes more need.";
    platform::ConsoleMessage(adjusted);
    report::LogLine(log, report::kMarkWarning, adjusted);
  }
}

void ReleaseSizedBuffer(TextFile& file) {
  file.sizedBlock.reset();
  file.bufferSize = kDefaultBufferSize;
  file.position = 0;
  file.end = 0;
}

}  // namespace text
