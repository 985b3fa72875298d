#pragma once
// The FidoNet NodeList CRC: CRC-16/XMODEM (polynomial 0x1021, MSB first, initial 0) over each
// line after the header followed by CR LF.
#include <cstdint>
#include <string_view>

namespace apply {

std::uint16_t CrcAddBytes(std::uint16_t crc, std::string_view bytes);
// Folds one line and its CR LF into the CRC.
std::uint16_t CrcAddLine(std::uint16_t crc, std::string_view line);
// The same CRC one bit at a time, as the polynomial defines it; the reference for the tables.
std::uint16_t CrcAddBytesBitwise(std::uint16_t crc, std::string_view bytes);

}  // namespace apply
