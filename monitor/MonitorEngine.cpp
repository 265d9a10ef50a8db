// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/MonitorEngine.h"

#include "monitor/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    float finiteOrZero (float value) noexcept
    {
        // Finite exactly when value - value is zero: a test that vectorises, unlike std::isfinite.
        return value - value == 0.0f ? value : 0.0f;
    }

    /** left = decodedGain * left + plainGain * plainLeft, the same on the right (without the
        pair if it is null), and each side's largest absolute sample. */
    CORVANE_VECTOR_CLONES
    void mixSettled (float* __restrict left,
                     float* __restrict right,
                     const float* __restrict plainLeft,
                     const float* __restrict plainRight,
                     float decodedGain,
                     float plainGain,
                     int n,
                     float& peakLeft,
                     float& peakRight) noexcept
    {
        using vector::Floats8;
        Floats8 largestLeft {}, largestRight {};
        int i = 0;

        for (; i + vector::width <= n; i += vector::width)
        {
            Floats8 l = decodedGain * CORVANE_LOAD8 (left + i), r = decodedGain * CORVANE_LOAD8 (right + i);

            if (plainLeft != nullptr)
            {
                l += plainGain * CORVANE_LOAD8 (plainLeft + i);
                r += plainGain * CORVANE_LOAD8 (plainRight + i);
            }

            CORVANE_STORE8 (left + i, l);
            CORVANE_STORE8 (right + i, r);
            const Floats8 absLeft = l < 0.0f ? -l : l, absRight = r < 0.0f ? -r : r;
            largestLeft = absLeft > largestLeft ? absLeft : largestLeft;
            largestRight = absRight > largestRight ? absRight : largestRight;
        }

        for (int lane = 0; lane < vector::width; ++lane)
        {
            peakLeft = std::max (peakLeft, largestLeft[lane]);
            peakRight = std::max (peakRight, largestRight[lane]);
        }

        for (; i < n; ++i)
        {
            left[i] = decodedGain * left[i] + (plainLeft != nullptr ? plainGain * plainLeft[i] : 0.0f);
            right[i] = decodedGain * right[i] + (plainRight != nullptr ? plainGain * plainRight[i] : 0.0f);
            peakLeft = std::max (peakLeft, std::abs (left[i]));
            peakRight = std::max (peakRight, std::abs (right[i]));
        }
    }
} // namespace

MonitorEngine::MonitorEngine (BinauralFilterSet filterSet)
    : decoder (std::move (filterSet))
{
}

void MonitorEngine::prepare (double sampleRate, int maximumBlockSize)
{
    decoder.prepare (sampleRate, maximumBlockSize);
    gainCoefficient = (float) (1.0 - std::exp (-1.0 / (gainTimeConstantSeconds * sampleRate)));
    bypassStep = (float) (1.0 / std::max (1.0, glideSeconds * sampleRate));

    const auto delayLength = (size_t) std::max (1, decoder.getLatencySamples());
    delayLeft.assign (delayLength, 0.0f);
    delayRight.assign (delayLength, 0.0f);
    plainLeft.assign (chunkSize, 0.0f);
    plainRight.assign (chunkSize, 0.0f);
    reset();
}

void MonitorEngine::reset() noexcept
{
    decoder.reset();
    gain = targetGain;
    bypassMix = bypassed ? 1.0f : 0.0f;
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    delayPosition = 0;
}

void MonitorEngine::setGainDecibels (float decibels) noexcept
{
    if (std::isfinite (decibels))
        targetGain = std::pow (10.0f, std::clamp (decibels, -120.0f, 24.0f) / 20.0f);
}

void MonitorEngine::process (const float* const* in4, float* const* out2, int numSamples) noexcept
{
    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - offset);
        const float* const chunkIn[4] { in4[0] + offset, in4[1] + offset, in4[2] + offset, in4[3] + offset };
        processChunk (chunkIn, out2[0] + offset, out2[1] + offset, n);
    }
}

void MonitorEngine::processChunk (const float* const* in4, float* left, float* right, int n) noexcept
{
    if (delayLeft.empty())
    {
        // Not prepared: silence rather than whatever the buffers held.
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        return;
    }

    // The bypass pair first: the decoder may write over the first two inputs.
    const bool fuMa = decoder.getConvention() == InputConvention::fuMa;
    const float* w = in4[0];
    const float* y = fuMa ? in4[2] : in4[1];
    const float wScale = fuMa ? 0.5f * 1.41421356237f : 0.5f;
    const bool bypassNow = bypassed;
    const int latency = decoder.getLatencySamples();
    const int delayLength = (int) delayLeft.size();

    // Fully decoded and staying so (as almost always): the pair is heard nowhere in this chunk,
    // so only its last delayLength samples are made, into the delay, for a later switch.
    const bool onlyDecoded = !bypassNow && bypassMix == 0.0f;

    if (onlyDecoded)
    {
        if (latency > 0)
        {
            const int first = std::max (0, n - delayLength);
            int position = (delayPosition + first) % delayLength;

            for (int i = first; i < n; ++i)
            {
                const float mid = wScale * finiteOrZero (w[i]);
                const float side = 0.5f * finiteOrZero (y[i]);
                delayLeft[(size_t) position] = mid + side;
                delayRight[(size_t) position] = mid - side;
                position = position + 1 == delayLength ? 0 : position + 1;
            }

            delayPosition = (delayPosition + n) % delayLength;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float mid = wScale * finiteOrZero (w[i]);
            const float side = 0.5f * finiteOrZero (y[i]);
            plainLeft[(size_t) i] = mid + side;
            plainRight[(size_t) i] = mid - side;
        }

        // In time with the decoded sound, which comes out the filters' latency later: each
        // sample swaps places with the one delayLength before it, a run at a time up to the
        // ring's end.
        if (latency > 0)
        {
            for (int i = 0; i < n;)
            {
                const int run = std::min (n - i, delayLength - delayPosition);
                std::swap_ranges (plainLeft.begin() + i, plainLeft.begin() + i + run, delayLeft.begin() + delayPosition);
                std::swap_ranges (plainRight.begin() + i, plainRight.begin() + i + run, delayRight.begin() + delayPosition);
                i += run;
                delayPosition = delayPosition + run == delayLength ? 0 : delayPosition + run;
            }
        }
    }

    float* const out2[2] { left, right };
    decoder.process (in4, out2, n);

    const float target = targetGain;
    const float mixTarget = bypassNow ? 1.0f : 0.0f;
    float peakLeft = 0.0f, peakRight = 0.0f;

    if (gain == target && bypassMix == mixTarget)
    {
        // Settled: the same arithmetic with constant factors, in whole vectors.
        mixSettled (left, right, onlyDecoded ? nullptr : plainLeft.data(), onlyDecoded ? nullptr : plainRight.data(), gain * (1.0f - bypassMix), bypassMix, n, peakLeft, peakRight);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            gain += gainCoefficient * (target - gain);

            if (bypassMix != mixTarget)
                bypassMix = mixTarget > bypassMix ? std::min (mixTarget, bypassMix + bypassStep)
                                                  : std::max (mixTarget, bypassMix - bypassStep);

            const float decodedGain = gain * (1.0f - bypassMix);
            left[i] = decodedGain * left[i] + bypassMix * plainLeft[(size_t) i];
            right[i] = decodedGain * right[i] + bypassMix * plainRight[(size_t) i];
            peakLeft = std::max (peakLeft, std::abs (left[i]));
            peakRight = std::max (peakRight, std::abs (right[i]));
        }
    }

    // Snap the glide once it is inaudibly close, so that it stops costing denormal arithmetic,
    // or once a step no longer changes it (near 1 a step rounds away well short of the target).
    if (std::abs (target - gain) < 1.0e-6f || gain + gainCoefficient * (target - gain) == gain)
        gain = target;

    if (peakLeft > peaks[0].load())
        peaks[0] = peakLeft;

    if (peakRight > peaks[1].load())
        peaks[1] = peakRight;
}

} // namespace corvane::monitor
