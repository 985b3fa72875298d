#pragma once
// A file read through a memory map: the bytes of an open file seen in place, without a copy into
// a buffer of the program. The map is taken whole at once; its pages are brought in a window at
// a time and given back behind the reader, so only a window's worth stays resident however
// large the file.
#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace platform {

struct Mapping {
  const char* base = nullptr;  // the first byte of the file; nullptr when nothing is mapped
  std::int64_t size = 0;       // bytes mapped: the file's size when it was mapped
  std::int64_t released = 0;   // bytes before this offset are no longer mapped
};

inline bool IsMapped(const Mapping& mapping) {
  return mapping.base != nullptr;
}

// Maps the whole of `file`, open for reading, as it is now. An empty file, or one that cannot be
// mapped (a pipe, a device, a file system without maps), answers a code and maps nothing: the
// caller reads the file as usual then.
[[nodiscard]] int MapFile(File& file, Mapping& mapping);
// Brings the bytes [offset, offset + length) in before they are read. A file cut short since it
// was mapped, or a failed read of the disk, answers its code here instead of stopping the
// process at the first access; a system that cannot bring pages in ahead answers 0.
[[nodiscard]] int PrepareMapped(Mapping& mapping, std::int64_t offset, std::int64_t length);
// Gives back the whole pages before `offset`: they are not read again.
void ReleaseMappedBefore(Mapping& mapping, std::int64_t offset);
// Gives back the whole map; safe when nothing is mapped.
void Unmap(Mapping& mapping);

}  // namespace platform
