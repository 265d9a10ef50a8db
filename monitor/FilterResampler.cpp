// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/FilterResampler.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    double sinc (double u) noexcept
    {
        return std::abs (u) < 1.0e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
    }

    /** Blackman window over -halfWidth..halfWidth. */
    double window (double u, double halfWidth) noexcept
    {
        if (std::abs (u) >= halfWidth)
            return 0.0;

        const double phase = pi * u / halfWidth;
        return 0.42 + 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);
    }
} // namespace

BinauralFilters FilterResampler::resample (const BinauralFilters& source, double newRate)
{
    const double ratio = newRate / source.sampleRate;
    // Going down, the sinc also removes what lies above the new Nyquist frequency.
    const double cutoff = std::min (1.0, ratio);
    const double halfWidth = halfWidthCrossings / cutoff;

    BinauralFilters result;
    result.sampleRate = newRate;
    result.latency = (int) std::lround (source.latency * ratio);

    const int sourceLength = source.length();
    // The interpolation spreads the source's last taps by its half-width: keep that too.
    const int length = std::max (result.latency + 1, (int) std::ceil ((sourceLength + halfWidth) * ratio));

    // Both ears' filters when the set has them.
    const int numFilters = source.isSymmetric() ? BinauralFilters::numChannels : 2 * BinauralFilters::numChannels;

    for (int f = 0; f < numFilters; ++f)
    {
        const auto c = (size_t) (f % BinauralFilters::numChannels);
        const auto& in = f < BinauralFilters::numChannels ? source.taps[c] : source.right[c];
        auto& out = f < BinauralFilters::numChannels ? result.taps[c] : result.right[c];
        out.assign ((size_t) length, 0.0f);
        const int inLength = (int) in.size();

        for (int n = 0; n < length; ++n)
        {
            // Where sample n falls in the source, the latencies aligned.
            const double t = source.latency + (n - result.latency) / ratio;
            const int first = std::max (0, (int) std::ceil (t - halfWidth));
            const int last = std::min (inLength - 1, (int) std::floor (t + halfWidth));
            double sum = 0.0;

            for (int k = first; k <= last; ++k)
                sum += in[(size_t) k] * cutoff * sinc (cutoff * (t - k)) * window (t - k, halfWidth);

            // Samples closer together sum to a larger gain: scale back to the source's response.
            out[(size_t) n] = (float) (sum / ratio);
        }
    }

    return result;
}

} // namespace corvane::monitor
