// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"

#include <cstddef>
#include <string>

namespace corvane::monitor
{

/** Reads a filter file (corvane-binaural-<rate>.bin, written by tools/design_binaural_filters.py).

    Layout, little-endian: char[4] "CVBF", uint32 version (1), uint32 sample rate, uint32 taps,
    uint32 channels (4), uint32 latency; then channels x taps float32, channel by channel.

    The bytes may come from anywhere (a user's folder, a damaged install), so every field is
    checked and a file that cannot be used is refused with a sentence saying why.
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

    static constexpr std::size_t headerSize = 24;
    static constexpr unsigned version = 1;
    static constexpr unsigned minRate = 8000, maxRate = 768000;
    static constexpr unsigned maxTaps = 1u << 16;
    // Decoding filters are gains of order one; far larger values mean a damaged file.
    static constexpr float maxMagnitude = 1000.0f;
};

} // namespace corvane::monitor
