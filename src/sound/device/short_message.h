// A packed short message (status | data1 << 8 | data2 << 16) as the bytes a
// MIDI port takes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gorvik {

// Writes the channel message's bytes into `bytes` and returns how many (2 or
// 3). Returns 0 for what must not reach a port: no status byte, a system
// message, or a data byte of 128 or more (it would read as a status byte).
inline size_t shortMessageBytes(uint32_t packed, uint8_t bytes[3]) {
    const uint8_t status = packed & 0xFF, d1 = (packed >> 8) & 0xFF, d2 = (packed >> 16) & 0xFF;
    if (status < 0x80 || status >= 0xF0) return 0;
    const uint8_t kind = status & 0xF0;
    const size_t size = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    if (d1 > 0x7F || (size == 3 && d2 > 0x7F)) return 0;
    bytes[0] = status;
    bytes[1] = d1;
    bytes[2] = size == 3 ? d2 : 0;
    return size;
}

}  // namespace gorvik
