// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace corvane::monitor
{

/** Corvane Monitor's saved state: its parameter values, as plain numbers in their own units.

    Layout, little-endian: char[4] "CVMS", uint32 version (1), uint32 count (6), then count
    float32 values in parameter order (yaw, pitch, roll, input, gain, bypass). With a user's HRTF
    the version is 2 and the values are followed by uint32 size and that many bytes of the HRTF
    (HrtfStateChunk); with the built-in set the bytes are exactly version 1's. A host hands back
    whatever bytes it kept, so reading checks every field and clamps every value into its range;
    bytes that cannot be read change nothing and say why.
*/
struct MonitorState
{
    enum Index
    {
        yaw = 0,
        pitch,
        roll,
        input,
        gain,
        bypass,
        numValues
    };

    std::array<float, numValues> values { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    /** The HRTF chunk's bytes (read but not yet checked: HrtfStateChunk does that); empty for the
        built-in set. */
    std::vector<unsigned char> hrtf;

    std::vector<unsigned char> write() const;

    struct ReadResult
    {
        bool ok = false;
        std::string error;
    };

    /** Reads bytes into this state; leaves it untouched when they cannot be used. */
    ReadResult read (const void* data, std::size_t size);

    static constexpr std::size_t headerSize = 12;
    static constexpr unsigned version = 1, versionWithHrtf = 2;
    static constexpr std::size_t maxHrtfBytes = 8u << 20;
};

} // namespace corvane::monitor
