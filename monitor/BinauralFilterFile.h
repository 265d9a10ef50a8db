// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::monitor
{

/** Reads and writes a filter file (corvane-binaural-<rate>.bin, written by
    tools/design-filters for the built-in set, and by write for designed ones).

    Layout, little-endian: char[4] "CVBF", uint32 version (1), uint32 sample rate, uint32 taps,
    uint32 channels, uint32 latency; then channels x taps float32, channel by channel. Channels
    is 4 (W Y Z X, the left ear's, for a set that is its own mirror image) or 8 (the left ear's
    W Y Z X, then the right ear's).

    The bytes may come from anywhere (a user's folder, a damaged install, saved state), so every
    field is checked and a file that cannot be used is refused with a sentence saying why.
*/
class BinauralFilterFile
{
public:
    struct Result
    {
        bool ok = false;
        std::string error;
        BinauralFilters filters;
    };

    static Result parse (const void* data, std::size_t size);

    /** The file for these filters (4 or 8 channels as they have one ear's or both), the rate
        to the nearest hertz; or nothing (an empty vector) for filters parse would refuse. */
    static std::vector<char> write (const BinauralFilters& filters);

    static constexpr std::size_t headerSize = 24;
    static constexpr unsigned version = 1;
    static constexpr unsigned minRate = 8000, maxRate = 768000;
    static constexpr unsigned maxTaps = 1u << 16;
    // Decoding filters are gains of order one; far larger values mean a damaged file.
    static constexpr float maxMagnitude = 1000.0f;
};

} // namespace corvane::monitor
