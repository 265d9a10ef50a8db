// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane::monitor::littleEndian
{

/** The 32-bit words of Corvane Monitor's files and saved state, least significant byte first. */
inline uint32_t getWord (const unsigned char* bytes) noexcept
{
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}

inline float getFloat (const unsigned char* bytes) noexcept
{
    const uint32_t word = getWord (bytes);
    float value;
    std::memcpy (&value, &word, sizeof (value));
    return value;
}

template<typename Byte>
void putWord (std::vector<Byte>& bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((Byte) ((word >> (8 * i)) & 0xff));
}

template<typename Byte>
void putFloat (std::vector<Byte>& bytes, float value)
{
    uint32_t word;
    std::memcpy (&word, &value, sizeof (word));
    putWord (bytes, word);
}

} // namespace corvane::monitor::littleEndian
