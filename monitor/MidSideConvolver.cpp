// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/MidSideConvolver.h"

#include <algorithm>
#include <cstring>

namespace corvane::monitor
{

namespace
{
// The kernels are built for any x86-64 and again for AVX2 with FMA, which most machines have;
// the loader picks one when the library loads.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
    #define CORVANE_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
    #define CORVANE_VECTOR_CLONES
#endif

    static_assert (MidSideConvolver::headSize % 8 == 0 && (MidSideConvolver::headSize & (MidSideConvolver::headSize - 1)) == 0,
                   "the head is a power of two and a whole number of 32-float runs");

    // Eight floats as one value, read from anywhere a float may be: the compiler keeps them in
    // one vector register where it has 256-bit ones, two where it has 128-bit ones.
    typedef float Floats8 __attribute__ ((vector_size (32), aligned (4), may_alias));
    #define CORVANE_LOAD8(pointer) (*reinterpret_cast<const Floats8*> (pointer))

    /** The head's mid and side for numSamples frames from frames on: per output sample, one
        elementwise product of the interleaved, reversed taps with the frames that end with it;
        lane c (mod 4) of the products belongs to channel c. */
    CORVANE_VECTOR_CLONES
    void convolveHead (const float* __restrict taps, const float* __restrict frames, float* __restrict mid, float* __restrict side, int numSamples) noexcept
    {
        constexpr int channels = BinauralFilters::numChannels;
        constexpr int tapFloats = channels * MidSideConvolver::headSize;

        for (int i = 0; i < numSamples; ++i)
        {
            const float* __restrict window = frames + channels * (i - MidSideConvolver::headSize + 1);
            Floats8 sum0 {}, sum1 {}, sum2 {}, sum3 {}; // four chains, so that the adds overlap

            for (int m = 0; m < tapFloats; m += 32)
            {
                sum0 += CORVANE_LOAD8 (taps + m) * CORVANE_LOAD8 (window + m);
                sum1 += CORVANE_LOAD8 (taps + m + 8) * CORVANE_LOAD8 (window + m + 8);
                sum2 += CORVANE_LOAD8 (taps + m + 16) * CORVANE_LOAD8 (window + m + 16);
                sum3 += CORVANE_LOAD8 (taps + m + 24) * CORVANE_LOAD8 (window + m + 24);
            }

            const Floats8 sum = (sum0 + sum1) + (sum2 + sum3);
            using C = BinauralFilters::Channel;
            mid[i] = (sum[C::w] + sum[C::w + 4]) + (sum[C::z] + sum[C::z + 4]) + (sum[C::x] + sum[C::x + 4]);
            side[i] = sum[C::y] + sum[C::y + 4];
        }
    }

    /** accumulator += a * b over bins complex values (real parts, then imaginary parts from
        imagOffset on). */
    CORVANE_VECTOR_CLONES
    void multiplyAdd (float* __restrict accumulator, const float* __restrict a, const float* __restrict b, int bins, int imagOffset) noexcept
    {
        float* __restrict accumulatorImag = accumulator + imagOffset;
        const float* __restrict aImag = a + imagOffset;
        const float* __restrict bImag = b + imagOffset;

        for (int k = 0; k < bins; ++k)
        {
            accumulator[k] += a[k] * b[k] - aImag[k] * bImag[k];
            accumulatorImag[k] += a[k] * bImag[k] + aImag[k] * b[k];
        }
    }

    /** accumulator += a1 * b1 + a2 * b2 + a3 * b3: the mid's three channels in one pass. */
    CORVANE_VECTOR_CLONES
    void multiplyAdd3 (float* __restrict accumulator,
                       const float* __restrict a1,
                       const float* __restrict b1,
                       const float* __restrict a2,
                       const float* __restrict b2,
                       const float* __restrict a3,
                       const float* __restrict b3,
                       int bins,
                       int imagOffset) noexcept
    {
        float* __restrict accumulatorImag = accumulator + imagOffset;
        const float* __restrict a1i = a1 + imagOffset;
        const float* __restrict b1i = b1 + imagOffset;
        const float* __restrict a2i = a2 + imagOffset;
        const float* __restrict b2i = b2 + imagOffset;
        const float* __restrict a3i = a3 + imagOffset;
        const float* __restrict b3i = b3 + imagOffset;

        for (int k = 0; k < bins; ++k)
        {
            accumulator[k] += a1[k] * b1[k] - a1i[k] * b1i[k] + a2[k] * b2[k] - a2i[k] * b2i[k] + a3[k] * b3[k] - a3i[k] * b3i[k];
            accumulatorImag[k] += a1[k] * b1i[k] + a1i[k] * b1[k] + a2[k] * b2i[k] + a2i[k] * b2[k] + a3[k] * b3i[k] + a3i[k] * b3[k];
        }
    }
} // namespace

std::vector<MidSideConvolver::Stage> MidSideConvolver::layoutFor (int length)
{
    // Partition sizes along the filter, the last repeated to its end. With the framework's
    // fallback FFT, uniform partitions of the head's size cost least (MonitorBench): larger
    // transforms cost more per sample than the multiply-adds they save.
    constexpr Stage plan[] { { headSize, 1, headSize } };
    constexpr int planLength = (int) (sizeof (plan) / sizeof (plan[0]));

    std::vector<Stage> stages;
    int offset = headSize;

    for (int s = 0; offset < length; ++s)
    {
        const int size = plan[std::min (s, planLength - 1)].size;
        const int needed = (length - offset + size - 1) / size;
        const int count = s + 1 >= planLength ? needed : std::min (plan[s].count, needed);
        stages.push_back ({ size, count, offset });
        offset += size * count;
    }

    return stages;
}

void MidSideConvolver::prepare (const BinauralFilters& filters)
{
    const int length = std::max (1, filters.length());
    auto tap = [&] (size_t channel, int index)
    {
        const auto& taps = filters.taps[channel];
        return index < (int) taps.size() ? taps[(size_t) index] : 0.0f;
    };

    levels.clear();
    int largest = 0;

    for (const auto& stage : layoutFor (length))
    {
        jassert (stage.size % headSize == 0 && stage.offset >= stage.size && stage.offset % stage.size == 0);
        largest = std::max (largest, stage.size);

        Level level;
        level.stage = stage;
        level.ringLength = stage.offset / stage.size - 1 + stage.count;
        level.transform.prepare (2 * stage.size);

        const auto fftSize = (size_t) (2 * stage.size);
        const auto spectrumFloats = (size_t) level.transform.spectrumFloats();
        level.window.assign (numChannels * fftSize);
        level.filterSpectra.assign (numChannels * (size_t) stage.count * spectrumFloats);
        level.inputSpectra.assign (numChannels * (size_t) level.ringLength * spectrumFloats);
        level.midSpectrum.assign (spectrumFloats);
        level.sideSpectrum.assign (spectrumFloats);
        level.midOut.assign ((size_t) stage.size);
        level.sideOut.assign ((size_t) stage.size);

        // Each partition's taps, zero-padded to the transform, scaled for the way back.
        const float scale = 1.0f / level.transform.roundTripGain();

        for (int j = 0; j < stage.count; ++j)
        {
            level.window.fill (0.0f);

            for (size_t c = 0; c < (size_t) numChannels; ++c)
                for (int k = 0; k < stage.size; ++k)
                    level.window.data()[c * fftSize + (size_t) k] = scale * tap (c, stage.offset + j * stage.size + k);

            auto spectrum = [&] (size_t c)
            { return level.filterSpectra.data() + (c * (size_t) stage.count + (size_t) j) * spectrumFloats; };

            level.transform.forward (level.window.data(), level.window.data() + fftSize, 1, spectrum (0), spectrum (1));
            level.transform.forward (level.window.data() + 2 * fftSize, level.window.data() + 3 * fftSize, 1, spectrum (2), spectrum (3));
        }

        levels.push_back (std::move (level));
    }

    keep = std::max (2 * largest, headSize);
    capacity = 4 * keep;
    history.assign ((size_t) (numChannels * capacity));

    headTaps.assign ((size_t) (numChannels * headSize));

    for (int j = 0; j < headSize; ++j)
        for (size_t c = 0; c < (size_t) numChannels; ++c)
            headTaps.data()[(size_t) (numChannels * j) + c] = tap (c, headSize - 1 - j);

    prepared = true;
    reset();
}

void MidSideConvolver::reset() noexcept
{
    for (auto& level : levels)
    {
        level.inputSpectra.fill (0.0f);
        level.midOut.fill (0.0f);
        level.sideOut.fill (0.0f);
        level.newest = 0;
        level.filled = 0;
    }

    history.fill (0.0f);
    writeFrame = keep;
    position = 0;
}

void MidSideConvolver::process (const float* const* input, float* left, float* right, int numSamples) noexcept
{
    if (!prepared)
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    int done = 0;

    while (done < numSamples)
    {
        const int chunk = std::min (numSamples - done, headSize - position);
        processChunk (input, done, left + done, right + done, chunk);
        done += chunk;
    }
}

void MidSideConvolver::processChunk (const float* const* input, int offset, float* left, float* right, int numSamples) noexcept
{
    float* frames = history.data() + numChannels * writeFrame;

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            frames[numChannels * i + c] = input[c][offset + i];

    convolveHead (headTaps.data(), frames, left, right, numSamples);

    // Mid into left and side into right so far; the stages' tails for this block, then the ears.
    for (auto& level : levels)
    {
        const float* midTail = level.midOut.data() + level.filled;
        const float* sideTail = level.sideOut.data() + level.filled;

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] += midTail[i];
            right[i] += sideTail[i];
        }

        level.filled += numSamples;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = left[i], side = right[i];
        left[i] = mid + side;
        right[i] = mid - side;
    }

    writeFrame += numSamples;
    position += numSamples;

    if (position < headSize)
        return;

    position = 0;

    for (auto& level : levels)
    {
        if (level.filled == level.stage.size)
        {
            runLevel (level);
            level.filled = 0;
        }
    }

    if (writeFrame + headSize > capacity)
    {
        float* base = history.data();
        std::memmove (base, base + numChannels * (writeFrame - keep), sizeof (float) * (size_t) (numChannels * keep));
        writeFrame = keep;
    }
}

void MidSideConvolver::runLevel (Level& level) noexcept
{
    const int size = level.stage.size, fftSize = 2 * size;
    const float* frames = history.data() + numChannels * (writeFrame - fftSize);
    auto& transform = level.transform;
    const auto spectrumFloats = (size_t) transform.spectrumFloats();
    auto input = [&] (size_t c, int slot)
    { return level.inputSpectra.data() + (c * (size_t) level.ringLength + (size_t) slot) * spectrumFloats; };
    auto filter = [&] (size_t c, int partition)
    { return level.filterSpectra.data() + (c * (size_t) level.stage.count + (size_t) partition) * spectrumFloats; };

    level.newest = (level.newest + 1) % level.ringLength;
    transform.forward (frames, frames + 1, numChannels, input (0, level.newest), input (1, level.newest));
    transform.forward (frames + 2, frames + 3, numChannels, input (2, level.newest), input (3, level.newest));

    float* mid = level.midSpectrum.data();
    float* side = level.sideSpectrum.data();
    level.midSpectrum.fill (0.0f);
    level.sideSpectrum.fill (0.0f);

    // The next block's output from partition j needs the input block offset / size + j blocks
    // back; the newest spectrum is one block back.
    const int firstBack = level.stage.offset / size - 1;
    const int bins = transform.bins(), imagOffset = transform.imagOffset();

    for (int j = 0; j < level.stage.count; ++j)
    {
        const int slot = (level.newest - firstBack - j + 2 * level.ringLength) % level.ringLength;
        using C = BinauralFilters::Channel;
        multiplyAdd3 (mid, input (C::w, slot), filter (C::w, j), input (C::z, slot), filter (C::z, j), input (C::x, slot), filter (C::x, j), bins, imagOffset);
        multiplyAdd (side, input (C::y, slot), filter (C::y, j), bins, imagOffset);
    }

    transform.inverseSecondHalf (mid, side, level.midOut.data(), level.sideOut.data());
}

} // namespace corvane::monitor
