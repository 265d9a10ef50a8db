// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/HrtfSet.h"

#include <vector>

namespace corvane::monitor
{

/** Resamples impulse responses by a rational factor up/down with a polyphase FIR filter, as
    the usual numerical tools do by default: a windowed sinc (Kaiser, beta 5) of
    2 * 10 * max(up, down) + 1 taps cut off at 1 / max(up, down) of the Nyquist frequency, gain
    up, the output ceil(length * up / down) samples long and aligned with the input (the filter's
    delay removed).

    up/down comes from the two rates: exactly for whole-number rates (44.1 -> 48 kHz is 160/147),
    otherwise (or when the exact fraction would need an unreasonably long filter) the nearest
    fraction with terms of at most maxFactor.
*/
class HrtfResampler
{
public:
    HrtfResampler (double fromRate, double toRate);

    int up() const noexcept { return upFactor; }
    int down() const noexcept { return downFactor; }
    bool isIdentity() const noexcept { return upFactor == downFactor; }

    int outputLength (int inputLength) const noexcept;

    /** The first outputCount samples of the resampled input (zeros past its end). */
    void process (const float* input, int inputLength, double* output, int outputCount) const noexcept;

    /** The whole set at the new rate. */
    HrtfSet resample (const HrtfSet& set, double toRate) const;

    static constexpr int maxFactor = 4096;

private:
    int upFactor = 1, downFactor = 1;
    int halfLength = 0, prePad = 0, preRemove = 0;
    std::vector<double> filter;
};

} // namespace corvane::monitor
