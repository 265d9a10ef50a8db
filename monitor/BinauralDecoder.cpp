// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/BinauralDecoder.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    /** A non-finite sample would stay in the convolution's history and spectra for a whole filter
        length and beyond (NaN times zero is NaN): it enters as silence instead. */
    inline float finiteOrZero (float sample) noexcept
    {
        // Finite exactly when sample - sample is zero (infinities and NaN give NaN): unlike
        // std::isfinite, a test the compiler turns into whole-vector code.
        return sample - sample == 0.0f ? sample : 0.0f;
    }
} // namespace

BinauralDecoder::BinauralDecoder (BinauralFilterSet set)
    : filterSet (std::move (set))
{
}

void BinauralDecoder::prepare (double sampleRate, int)
{
    filters = filterSet.forRate (sampleRate);
    latency.store (filters.latency);
    convolver.prepare (filters);
    rotation.prepare (sampleRate);
    scratch.assign (4 * chunkSize, 0.0f);
    reset();
}

void BinauralDecoder::reset() noexcept
{
    rotation.setTarget (orientation.fieldRotation());
    rotation.reset();
    convolver.reset();
}

void BinauralDecoder::process (const float* const* in4, float* const* out2, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    rotation.setTarget (orientation.fieldRotation());
    const bool fuMa = fuMaInput;
    constexpr float sqrt2 = 1.41421356237f;

    float* w = scratch.data();
    float* y = w + chunkSize;
    float* z = y + chunkSize;
    float* x = z + chunkSize;
    const float* const ambiX[4] { w, y, z, x };

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - offset);

        // All of the chunk's input is read before any of its output is written: in place works.
        const float* const source[4] { in4[0], in4[fuMa ? 2 : 1], in4[fuMa ? 3 : 2], in4[fuMa ? 1 : 3] };
        const float wGain = fuMa ? sqrt2 : 1.0f;

        for (int c = 0; c < 4; ++c)
        {
            const float* from = source[c] + offset;
            float* to = scratch.data() + c * chunkSize;
            const float gain = c == 0 ? wGain : 1.0f;

            for (int i = 0; i < n; ++i)
                to[i] = finiteOrZero (from[i]) * gain;
        }

        rotation.process (x, y, z, n);
        convolver.process (ambiX, out2[0] + offset, out2[1] + offset, n);
    }
}

} // namespace corvane::monitor
