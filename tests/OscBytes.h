// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// OSC packets written byte by byte, as a sender puts them in a datagram: for tests that must say
// exactly what arrives, including what no OSC library would write.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace corvane::test::osc
{

/** Text, its terminator and zeros to a multiple of four bytes. */
inline std::string padded (const std::string& text)
{
    auto bytes = text;
    bytes.push_back ('\0');
    while (bytes.size() % 4 != 0)
        bytes.push_back ('\0');
    return bytes;
}

inline std::string int32 (uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back ((char) (value >> shift));
    return bytes;
}

inline std::string float32 (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, 4);
    return int32 (bits);
}

inline std::string message (const std::string& address, const std::string& types = ",", const std::string& arguments = {})
{
    return padded (address) + padded (types) + arguments;
}

/** A message of float arguments. */
inline std::string floats (const std::string& address, std::initializer_list<float> values)
{
    std::string types = ",", arguments;
    for (const float value : values)
    {
        types += 'f';
        arguments += float32 (value);
    }
    return message (address, types, arguments);
}

/** A bundle; time tag 1 means "now". */
inline std::string bundle (const std::vector<std::string>& elements, uint64_t timeTag = 1)
{
    auto bytes = padded ("#bundle") + int32 ((uint32_t) (timeTag >> 32)) + int32 ((uint32_t) timeTag);
    for (const auto& element : elements)
        bytes += int32 ((uint32_t) element.size()) + element;
    return bytes;
}

} // namespace corvane::test::osc
