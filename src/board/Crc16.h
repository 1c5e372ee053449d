#pragma once
#include <cstddef>
#include <cstdint>

namespace zu {

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, most significant bit
// first, table-driven. Pass the previous result to continue a running CRC.
std::uint16_t Crc16Xmodem(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0);

} // namespace zu
