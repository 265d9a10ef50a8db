// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/OctaveSmoother.h"

#include "monitor/hrtf/SpectrumGrid.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

// Works out each bin's band of neighbours once, so that smoothing is only a mean over a stored
// range. With a fraction of 3 the band around 1000 Hz runs from about 891 to 1122 Hz.
OctaveSmoother::OctaveSmoother (int fftSize, double sampleRate, double fraction)
{
    const SpectrumGrid grid (fftSize, sampleRate);
    const int bins = grid.bins();
    const double below = std::pow (2.0, -0.5 / fraction), above = std::pow (2.0, 0.5 / fraction);
    first.resize ((size_t) bins);
    last.resize ((size_t) bins);

    for (int k = 0; k < bins; ++k)
    {
        // At 0 Hz the band's edges would both be 0, so the first bin borrows the second's
        // frequency.
        const double f = std::max (grid.frequency (k), grid.frequency (1));
        first[(size_t) k] = grid.firstAtOrAbove (f * below);
        last[(size_t) k] = grid.lastAtOrBelow (f * above);
    }
}

// Later bins still read earlier values of power, so the two arrays must not overlap.
void OctaveSmoother::apply (const double* power, double* smoothed) const noexcept
{
    for (size_t k = 0; k < first.size(); ++k)
    {
        double sum = 0.0;

        for (int j = first[k]; j <= last[k]; ++j)
            sum += power[j];

        smoothed[k] = sum / (last[k] - first[k] + 1);
    }
}

} // namespace corvane::monitor
