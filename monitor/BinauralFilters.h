// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <vector>

namespace corvane::monitor
{

/** Decoding filters at one sample rate, in ambiX order (W Y Z X): the left ear's four, and the
    right ear's four when the HRTF set is not its own mirror image. For one that is (right is
    empty), the right ear uses the left's filters with Y negated.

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
    std::array<std::vector<float>, numChannels> right;

    int length() const noexcept { return (int) taps[0].size(); }
    bool isSymmetric() const noexcept { return right[0].empty(); }
};

} // namespace corvane::monitor
