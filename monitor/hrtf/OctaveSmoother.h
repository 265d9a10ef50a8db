// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <vector>

namespace corvane::monitor
{

/** Fractional-octave smoothing of a power spectrum on an FFT's bins: each bin becomes the mean
    of the bins within half a fraction of an octave of it (the first bin takes the second's
    band). */
class OctaveSmoother
{
public:
    OctaveSmoother (int fftSize, double sampleRate, double fraction = 3.0);

    /** bins values in, bins values out (not in place). */
    void apply (const double* power, double* smoothed) const noexcept;

    int bins() const noexcept { return (int) first.size(); }

private:
    std::vector<int> first, last; // inclusive bin range of each bin's band
};

} // namespace corvane::monitor
