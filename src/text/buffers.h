// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Sized buffers of the three pipeline files: as large as free memory allows, up to 32,764
// bytes, with the shortage reported.
#include <string_view>

#include "report/report.h"
#include "text/textfile.h"

namespace text {

// Names the file (it stays closed), sizes and attaches its buffer, and reports a shortfall
// with `shortageText` and the "Buffer adjusted to " line.
void AssignSizedBuffer(report::Log& log, TextFile& file, std::string_view name,
                       std::string_view shortageText);
// Gives the block back; the file returns to its 128-byte default buffer. Call after closing.
void ReleaseSizedBuffer(TextFile& file);

}  // namespace text
