// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The FidoNet NodeList CRC: CRC-16/XMODEM (polynomial 0x1021, MSB first, initial 0) over each
// line after the header followed by CR LF.
#include <cstdint>
#include <string_view>

namespace apply {

// Folds `bytes` into the CRC with the method CurrentCrcMethod() names.
std::uint16_t CrcAddBytes(std::uint16_t crc, std::string_view bytes);
// Folds one line and its CR LF into the CRC.
std::uint16_t CrcAddLine(std::uint16_t crc, std::string_view line);
// The same CRC one bit at a time, as the polynomial defines it; the reference for the tables.
std::uint16_t CrcAddBytesBitwise(std::uint16_t crc, std::string_view bytes);

// The ways of forming the CRC, slowest first; every one gives the same result. The table
// (slicing by 16) runs on any CPU; the carry-less multiplications need an x86-64 CPU with
// PCLMULQDQ, for 256-bit registers also AVX2 and VPCLMULQDQ, for 512-bit ones also AVX-512.
// Each carry-less form hands what is left of a span after its whole blocks to the next slower.
enum class CrcMethod { kTable, kPclmul, kVpclmul256, kVpclmul512 };

// Whether this CPU, and this build, can run `method`.
bool CrcMethodAvailable(CrcMethod method);
// "table", "pclmul", "vpclmul256" or "vpclmul512", for test and benchmark output.
const char* CrcMethodName(CrcMethod method);
// The method CrcAddBytes uses: the fastest this CPU has, chosen at the first call, unless
// ForceCrcMethod chose another.
CrcMethod CurrentCrcMethod();
// Makes CrcAddBytes and CrcAddLine use `method` from now on (a seam for tests and benchmarks).
// False, and nothing changed, when the CPU lacks it.
bool ForceCrcMethod(CrcMethod method);

}  // namespace apply
