// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"
#include "monitor/hrtf/HrtfSource.h"

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::monitor
{

/** A user's HRTF as a project keeps it: where it came from and the filters designed from it, so
    that the project sounds the same on a computer without the file.

    Layout, little-endian: char[4] "CVMH", uint32 version (1), float32 coverage, lowest and
    highest elevation, uint8[32] SHA-256 of the file, uint32 byte counts of the name, the path and
    the filters, then the name and path (UTF-8) and the filters as a filter file (BinauralFilterFile).
    Saved bytes come back from anywhere: every field is checked.
*/
struct HrtfStateChunk
{
    HrtfSource source;
    BinauralFilters filters;

    std::vector<unsigned char> write() const;

    struct ReadResult
    {
        bool ok = false;
        std::string error;
    };

    /** Reads bytes into this chunk; leaves it untouched when they cannot be used. */
    ReadResult read (const void* data, std::size_t size);

    static constexpr std::size_t headerSize = 4 + 4 + 3 * 4 + 32 + 3 * 4;
    static constexpr unsigned version = 1;
    static constexpr std::size_t maxNameBytes = 1024, maxPathBytes = 16384;
    static constexpr std::size_t maxFilterBytes = 4u << 20;
};

} // namespace corvane::monitor
