// SPDX-License-Identifier: GPL-2.0-or-later
#include "apply/crc.h"

#include <array>
#include <cstddef>

#include "apply/crc_clmul.h"

namespace apply {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;
constexpr std::size_t kSlices = 16;

// Spans shorter than these stay with the next slower method: below them the carry-less forms'
// fixed cost (loading the constants, folding the accumulators together, the final reduction)
// outweighs what they save. Measured by bench/crc_bench.cpp: 128-bit folding is ahead of the
// table from 32 bytes on, and the wide forms are ahead of it from one whole round on.
constexpr std::size_t kPclmulMinBytes = 32;
constexpr std::size_t kVpclmulMinBytes = crcfold::kVpclmulBlock;

using CrcTable = std::array<std::array<std::uint16_t, 256>, kSlices>;

// Slicing by sixteen: table k holds the CRC of a byte followed by k zero bytes, so sixteen
// bytes fold in with sixteen independent look-ups instead of a chain of sixteen. The register's two
// bytes combine with the first two bytes of the block, as in the byte-at-a-time form.
constexpr CrcTable MakeTables() {
  CrcTable tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint16_t crc = static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    tables[0][byte] = crc;
  }
  for (std::size_t k = 1; k < kSlices; ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::uint16_t previous = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
    }
  }
  return tables;
}

constexpr CrcTable kTables = MakeTables();

inline std::uint16_t AddByte(std::uint16_t crc, unsigned char byte) {
  return static_cast<std::uint16_t>((crc << 8) ^ kTables[0][((crc >> 8) ^ byte) & 0xFF]);
}

// A remainder of 2 to 15 bytes in one step: slicing by its own length, so that a short span
// costs one chain of look-ups, not one per byte.
std::uint16_t TableAddShort(std::uint16_t crc, const unsigned char* p, std::size_t length) {
  auto folded = static_cast<std::uint16_t>(kTables[length - 1][p[0] ^ (crc >> 8)] ^
                                           kTables[length - 2][p[1] ^ (crc & 0xFF)]);
  for (std::size_t i = 2; i < length; ++i) {
    folded ^= kTables[length - 1 - i][p[i]];
  }
  return folded;
}

std::uint16_t TableAddBytes(std::uint16_t crc, const unsigned char* p, std::size_t left) {
  while (left >= kSlices) {
    crc = static_cast<std::uint16_t>(
        kTables[15][p[0] ^ (crc >> 8)] ^ kTables[14][p[1] ^ (crc & 0xFF)] ^ kTables[13][p[2]] ^
        kTables[12][p[3]] ^ kTables[11][p[4]] ^ kTables[10][p[5]] ^ kTables[9][p[6]] ^
        kTables[8][p[7]] ^ kTables[7][p[8]] ^ kTables[6][p[9]] ^ kTables[5][p[10]] ^
        kTables[4][p[11]] ^ kTables[3][p[12]] ^ kTables[2][p[13]] ^ kTables[1][p[14]] ^
        kTables[0][p[15]]);
    p += kSlices;
    left -= kSlices;
  }
  if (left >= 2) {
    return TableAddShort(crc, p, left);
  }
  return left == 1 ? AddByte(crc, *p) : crc;
}

CrcMethod FastestMethod() {
  if (crcfold::CpuHasVpclmul512()) {
    return CrcMethod::kVpclmul512;
  }
  if (crcfold::CpuHasVpclmul256()) {
    return CrcMethod::kVpclmul256;
  }
  if (crcfold::CpuHasPclmul()) {
    return CrcMethod::kPclmul;
  }
  return CrcMethod::kTable;
}

CrcMethod& ActiveMethod() {
  static CrcMethod method = FastestMethod();
  return method;
}

// Each method takes the whole blocks it can and leaves the rest to the next slower one, with the
// CRC so far as that one's start. Only a build with the carry-less forms refers to them.
std::uint16_t AddBytesWith(CrcMethod method, std::uint16_t crc, const unsigned char* p,
                           std::size_t size) {
  if constexpr (crcfold::kCarrylessBuilt) {
    const bool wide = method == CrcMethod::kVpclmul256 || method == CrcMethod::kVpclmul512;
    if (wide && size >= kVpclmulMinBytes) {
      const std::size_t blocks = size / crcfold::kVpclmulBlock;
      crc = method == CrcMethod::kVpclmul512 ? crcfold::Vpclmul512AddBlocks(crc, p, blocks)
                                             : crcfold::Vpclmul256AddBlocks(crc, p, blocks);
      p += blocks * crcfold::kVpclmulBlock;
      size -= blocks * crcfold::kVpclmulBlock;
    }
    if (method != CrcMethod::kTable && size >= kPclmulMinBytes) {
      const std::size_t blocks = size / crcfold::kPclmulBlock;
      crc = crcfold::PclmulAddBlocks(crc, p, blocks);
      p += blocks * crcfold::kPclmulBlock;
      size -= blocks * crcfold::kPclmulBlock;
    }
  }
  return TableAddBytes(crc, p, size);
}

}  // namespace

std::uint16_t CrcAddBytes(std::uint16_t crc, std::string_view bytes) {
  return AddBytesWith(ActiveMethod(), crc, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size());
}

std::uint16_t CrcAddLine(std::uint16_t crc, std::string_view line) {
  constexpr unsigned char kLineEnd[] = {'\r', '\n'};
  return TableAddShort(CrcAddBytes(crc, line), kLineEnd, 2);
}

std::uint16_t CrcAddBytesBitwise(std::uint16_t crc, std::string_view bytes) {
  for (const char c : bytes) {
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    }
  }
  return crc;
}

bool CrcMethodAvailable(CrcMethod method) {
  switch (method) {
    case CrcMethod::kTable:
      return true;
    case CrcMethod::kPclmul:
      return crcfold::CpuHasPclmul();
    case CrcMethod::kVpclmul256:
      return crcfold::CpuHasVpclmul256();
    case CrcMethod::kVpclmul512:
      return crcfold::CpuHasVpclmul512();
  }
  return false;
}

const char* CrcMethodName(CrcMethod method) {
  switch (method) {
    case CrcMethod::kTable:
      return "table";
    case CrcMethod::kPclmul:
      return "pclmul";
    case CrcMethod::kVpclmul256:
      return "vpclmul256";
    case CrcMethod::kVpclmul512:
      return "vpclmul512";
  }
  return "?";
}

CrcMethod CurrentCrcMethod() {
  return ActiveMethod();
}

bool ForceCrcMethod(CrcMethod method) {
  if (!CrcMethodAvailable(method)) {
    return false;
  }
  ActiveMethod() = method;
  return true;
}

}  // namespace apply
