// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Packed NodeDiff unpacking through the configured external unpackers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/record.h"

namespace state {
struct Run;
}

namespace locate {

// True when archiver entry `index` (from 0) is in use: it has a name and a signature. The
// entries not in use are passed over.
bool ArchiverInUse(const config::ConfigRecord& cfg, std::size_t index);
// The unpacker program of archiver entry `index` (from 0) as a run finds and starts it
// (platform::FindAlongPath): the name as given (relative to the current directory), else in
// each directory of `path` (the PATH; nothing when unset).
std::optional<std::string> FindUnpacker(const config::ConfigRecord& cfg, std::size_t index,
                                        const std::optional<std::string>& path);

// The signature bytes of a hexadecimal signature text (empty for an odd length).
std::vector<std::uint8_t> DecodeSignature(std::string_view text);

// The number (from 1) of the first archiver entry in use that recognises the file `name` in
// NodeDiffPath by its signature; 0 when none does. Nothing is shown or logged.
std::size_t RecognizingArchiver(state::Run& run, const std::string& name);

// Recognises the packed file `name` (in NodeDiffPath) and has its unpacker extract it into a
// private directory inside NodeDiffPath, from which only the section's NodeDiff files (regular
// files named sectionDiffName + ".???") are taken into NodeDiffPath. An unpacker that fails
// leaves nothing: the directory goes whole before the stop.
void UnpackNodeDiff(state::Run& run, const std::string& name);

}  // namespace locate
