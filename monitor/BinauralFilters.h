// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <vector>

namespace corvane::monitor
{

/** The left ear's four decoding filters at one sample rate, in ambiX order (W Y Z X). The right
    ear uses the same filters with Y negated (the HRTF set is mirror-symmetric).

    latency is the filters' own pre-delay, in samples at sampleRate: where their main impulse sits.
*/
struct BinauralFilters
{
    enum Channel
    {
        w = 0,
        y,
        z,
        x,
        numChannels
    };

    double sampleRate = 0.0;
    int latency = 0;
    std::array<std::vector<float>, numChannels> taps;

    int length() const noexcept { return (int) taps[0].size(); }
};

} // namespace corvane::monitor
