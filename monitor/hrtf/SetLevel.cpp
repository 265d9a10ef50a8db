// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/SetLevel.h"

#include "monitor/hrtf/RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace corvane::monitor
{

// Measures a set's mean power from 100 to 500 Hz over directions and ears, from which the matching
// gain is derived. The FFT grows until it holds the taps uncut and its bins lie at most 50 Hz
// apart. At 48 kHz it has 2048 points and the band is bins 5 to 21.
double SetLevel::of (const HrtfSet& set, const std::vector<double>& weights)
{
    int fftSize = 2048;

    while (fftSize < set.taps || fftSize * 50.0 < set.sampleRate)
        fftSize *= 2;

    RealFft fft (fftSize);
    std::vector<std::complex<double>> spectrum ((size_t) fftSize / 2 + 1);
    const int low = (int) std::ceil (100.0 * fftSize / set.sampleRate);
    const int high = std::min (fftSize / 2, (int) std::floor (500.0 * fftSize / set.sampleRate));

    if (high < low)
        return 0.0;

    double level = 0.0;

    for (int d = 0; d < set.numDirections(); ++d)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            fft.forward (set.response (d, ear), set.taps, spectrum.data());
            double power = 0.0;

            for (int k = low; k <= high; ++k)
                power += std::norm (spectrum[(size_t) k]);

            level += weights[(size_t) d] * power / (high - low + 1) / 2.0;
        }
    }

    // Power grows with the square of a response's gain, hence the rate squared.
    return level / (set.sampleRate * set.sampleRate);
}

double SetLevel::matchingGain (const HrtfSet& set, const std::vector<double>& weights)
{
    const double level = of (set, weights);

    if (!(level > 0.0) || !(builtInLevel > 0.0))
        return 1.0;

    // Level is a power and the gain an amplitude, hence the root: a set at four times the built-in
    // level gets 0.5.
    return std::clamp (std::sqrt (builtInLevel / level), 0.01, 100.0);
}

} // namespace corvane::monitor
