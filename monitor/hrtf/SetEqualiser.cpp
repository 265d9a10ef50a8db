// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/SetEqualiser.h"

#include "monitor/hrtf/MinimumPhase.h"
#include "monitor/hrtf/OctaveSmoother.h"
#include "monitor/hrtf/SpectrumGrid.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

// Designs one correction filter for a whole set from its diffuse power. The power is smoothed,
// turned into a bounded gain relative to the 100 to 500 Hz mean, held flat at both ends and given
// a minimum phase. The upper hold is 16 kHz for a set at 44.1 kHz and 14.4 kHz for one at 32 kHz.
double SetEqualiser::holdFrequency (double setRate) noexcept
{
    return std::min (16000.0, 0.45 * setRate);
}

std::vector<std::complex<double>> SetEqualiser::design (const std::vector<double>& diffusePower, int fftSize, double sampleRate, double holdAbove)
{
    const SpectrumGrid grid (fftSize, sampleRate);
    const int bins = grid.bins();
    std::vector<double> smooth ((size_t) bins);
    OctaveSmoother (fftSize, sampleRate).apply (diffusePower.data(), smooth.data());

    double plateau = 0.0;
    int count = 0;

    for (int k = 0; k < bins; ++k)
    {
        if (const double f = grid.frequency (k); f >= 100.0 && f <= 500.0)
        {
            plateau += smooth[(size_t) k];
            ++count;
        }
    }

    plateau = count > 0 ? plateau / count : 0.0;

    // No bin in the band, or silence there: the loudest bin serves as reference instead.
    if (!(plateau > 0.0))
        plateau = *std::max_element (smooth.begin(), smooth.end());

    const double limit = std::pow (10.0, maxGainDb / 20.0);
    std::vector<double> gain ((size_t) bins);

    for (int k = 0; k < bins; ++k)
    {
        const double s = smooth[(size_t) k];
        // The root turns a power ratio into an amplitude gain: four times the plateau gives 0.5.
        // The limit is 100, and a silent bin takes it without a division by zero.
        gain[(size_t) k] = s > 0.0 ? std::clamp (std::sqrt (plateau / s), 1.0 / limit, limit) : limit;
    }

    const double low = gain[(size_t) grid.binAtOrAbove (125.0)];
    const double high = gain[(size_t) grid.binAtOrAbove (holdAbove)];

    for (int k = 0; k < bins; ++k)
    {
        const double f = grid.frequency (k);

        if (f < 125.0)
            gain[(size_t) k] = low;
        else if (f > holdAbove)
            gain[(size_t) k] = high;
    }

    std::vector<std::complex<double>> result ((size_t) bins);
    MinimumPhase (fftSize).spectrum (gain.data(), result.data());
    return result;
}

} // namespace corvane::monitor
