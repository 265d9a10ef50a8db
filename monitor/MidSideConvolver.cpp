// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/MidSideConvolver.h"

#include "monitor/VectorMath.h"

#include <algorithm>
#include <cstring>

namespace corvane::monitor
{

namespace
{
    static_assert (MidSideConvolver::headSize % 8 == 0 && (MidSideConvolver::headSize & (MidSideConvolver::headSize - 1)) == 0,
                   "the head is a power of two and a whole number of 32-float runs");

    using vector::Floats8;

    // Sixteen floats, for the multiply-adds' 512-bit version.
    typedef float Floats16 __attribute__ ((vector_size (64), aligned (4), may_alias));

    /** The head's mid and side for numSamples frames from frames on: per output sample, one
        elementwise product of the interleaved, reversed taps with the frames that end with it;
        lane c (mod 4) of the products belongs to channel c. Four output samples at a time share
        each load of the taps, and neighbouring samples' frames overlap, so that their loads are
        shared too. (A 512-bit version was slower: its loads of the frames, aligned to 16 bytes,
        mostly straddle cache lines.) */
    CORVANE_VECTOR_CLONES
    void convolveHead (const float* __restrict taps, const float* __restrict frames, float* __restrict mid, float* __restrict side, int numSamples) noexcept
    {
        constexpr int channels = BinauralFilters::numChannels;
        constexpr int tapFloats = channels * MidSideConvolver::headSize;
        constexpr int width = vector::width;
        using C = BinauralFilters::Channel;

        using vector::Floats4;
        static_assert (C::w == 0 && C::y == 1 && C::z == 2 && C::x == 3);

        // Lane l of a sum belongs to channel l % 4: W Y Z X in each half. (A macro, not a
        // function: a vector must not cross into code built for another machine.)
#define CORVANE_PER_CHANNEL(sum) (__builtin_shufflevector ((sum), (sum), 0, 1, 2, 3) + __builtin_shufflevector ((sum), (sum), 4, 5, 6, 7))

        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const float* __restrict window = frames + channels * (i - MidSideConvolver::headSize + 1);
            Floats8 even[4] {}, odd[4] {}; // two chains per sample, so that the adds overlap

            for (int m = 0; m < tapFloats; m += 2 * width)
            {
                const Floats8 first = CORVANE_LOAD8 (taps + m), second = CORVANE_LOAD8 (taps + m + width);

                for (int s = 0; s < 4; ++s)
                {
                    even[s] += first * CORVANE_LOAD8 (window + channels * s + m);
                    odd[s] += second * CORVANE_LOAD8 (window + channels * s + m + width);
                }
            }

            // Four samples' W Y Z X turned into each channel's four samples.
            const Floats4 s0 = CORVANE_PER_CHANNEL (even[0] + odd[0]), s1 = CORVANE_PER_CHANNEL (even[1] + odd[1]);
            const Floats4 s2 = CORVANE_PER_CHANNEL (even[2] + odd[2]), s3 = CORVANE_PER_CHANNEL (even[3] + odd[3]);
            const Floats4 wy01 = __builtin_shufflevector (s0, s1, 0, 4, 1, 5), zx01 = __builtin_shufflevector (s0, s1, 2, 6, 3, 7);
            const Floats4 wy23 = __builtin_shufflevector (s2, s3, 0, 4, 1, 5), zx23 = __builtin_shufflevector (s2, s3, 2, 6, 3, 7);
            const Floats4 w = __builtin_shufflevector (wy01, wy23, 0, 1, 4, 5), y = __builtin_shufflevector (wy01, wy23, 2, 3, 6, 7);
            const Floats4 z = __builtin_shufflevector (zx01, zx23, 0, 1, 4, 5), x = __builtin_shufflevector (zx01, zx23, 2, 3, 6, 7);
            CORVANE_STORE4 (mid + i, w + z + x);
            CORVANE_STORE4 (side + i, y);
        }

        for (; i < numSamples; ++i)
        {
            const float* __restrict window = frames + channels * (i - MidSideConvolver::headSize + 1);
            Floats8 even {}, odd {};

            for (int m = 0; m < tapFloats; m += 2 * width)
            {
                even += CORVANE_LOAD8 (taps + m) * CORVANE_LOAD8 (window + m);
                odd += CORVANE_LOAD8 (taps + m + width) * CORVANE_LOAD8 (window + m + width);
            }

            const Floats4 sum = CORVANE_PER_CHANNEL (even + odd);
            mid[i] = sum[C::w] + sum[C::z] + sum[C::x];
            side[i] = sum[C::y];
        }
#undef CORVANE_PER_CHANNEL
    }

    /** convolveHead with both ears' filters: taps holds the mid filters' interleaved, reversed
        taps, then the side filters'; mid and side each sum all four channels. One load of the
        frames serves both. */
    CORVANE_VECTOR_CLONES
    void convolveHeadBothEars (const float* __restrict taps, const float* __restrict frames, float* __restrict mid, float* __restrict side, int numSamples) noexcept
    {
        constexpr int channels = BinauralFilters::numChannels;
        constexpr int tapFloats = channels * MidSideConvolver::headSize;
        constexpr int width = vector::width;
        using vector::Floats4;
        const float* __restrict sideTaps = taps + tapFloats;

        // All eight lanes of each of four sums, as one value per sum: lanes 0..3 for sums 0..3.
#define CORVANE_FOUR_TOTALS(a, b, c, d, out)                                                                                       \
    {                                                                                                                              \
        const Floats4 s0 = __builtin_shufflevector ((a), (a), 0, 1, 2, 3) + __builtin_shufflevector ((a), (a), 4, 5, 6, 7);        \
        const Floats4 s1 = __builtin_shufflevector ((b), (b), 0, 1, 2, 3) + __builtin_shufflevector ((b), (b), 4, 5, 6, 7);        \
        const Floats4 s2 = __builtin_shufflevector ((c), (c), 0, 1, 2, 3) + __builtin_shufflevector ((c), (c), 4, 5, 6, 7);        \
        const Floats4 s3 = __builtin_shufflevector ((d), (d), 0, 1, 2, 3) + __builtin_shufflevector ((d), (d), 4, 5, 6, 7);        \
        const Floats4 low01 = __builtin_shufflevector (s0, s1, 0, 4, 1, 5), high01 = __builtin_shufflevector (s0, s1, 2, 6, 3, 7); \
        const Floats4 low23 = __builtin_shufflevector (s2, s3, 0, 4, 1, 5), high23 = __builtin_shufflevector (s2, s3, 2, 6, 3, 7); \
        const Floats4 sum01 = low01 + high01, sum23 = low23 + high23;                                                              \
        out = __builtin_shufflevector (sum01, sum23, 0, 1, 4, 5) + __builtin_shufflevector (sum01, sum23, 2, 3, 6, 7);             \
    }

        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const float* __restrict window = frames + channels * (i - MidSideConvolver::headSize + 1);
            Floats8 midSum[4] {}, sideSum[4] {};

            for (int m = 0; m < tapFloats; m += width)
            {
                const Floats8 midTap = CORVANE_LOAD8 (taps + m), sideTap = CORVANE_LOAD8 (sideTaps + m);

                for (int s = 0; s < 4; ++s)
                {
                    const Floats8 frame = CORVANE_LOAD8 (window + channels * s + m);
                    midSum[s] += midTap * frame;
                    sideSum[s] += sideTap * frame;
                }
            }

            Floats4 midTotals, sideTotals;
            CORVANE_FOUR_TOTALS (midSum[0], midSum[1], midSum[2], midSum[3], midTotals)
            CORVANE_FOUR_TOTALS (sideSum[0], sideSum[1], sideSum[2], sideSum[3], sideTotals)
            CORVANE_STORE4 (mid + i, midTotals);
            CORVANE_STORE4 (side + i, sideTotals);
        }
#undef CORVANE_FOUR_TOTALS

        for (; i < numSamples; ++i)
        {
            const float* __restrict window = frames + channels * (i - MidSideConvolver::headSize + 1);
            Floats8 midSum {}, sideSum {};

            for (int m = 0; m < tapFloats; m += width)
            {
                const Floats8 frame = CORVANE_LOAD8 (window + m);
                midSum += CORVANE_LOAD8 (taps + m) * frame;
                sideSum += CORVANE_LOAD8 (sideTaps + m) * frame;
            }

            float midTotal = 0.0f, sideTotal = 0.0f;

            for (int lane = 0; lane < width; ++lane)
            {
                midTotal += midSum[lane];
                sideTotal += sideSum[lane];
            }

            mid[i] = midTotal;
            side[i] = sideTotal;
        }
    }

    /** Four channels' samples as frames of four, four frames at a time. */
    CORVANE_VECTOR_CLONES
    void interleave (const float* const* input, int offset, float* __restrict frames, int numSamples) noexcept
    {
        using vector::Floats4;
        const float* __restrict a = input[0] + offset;
        const float* __restrict b = input[1] + offset;
        const float* __restrict c = input[2] + offset;
        const float* __restrict d = input[3] + offset;
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const Floats4 va = CORVANE_LOAD4 (a + i), vb = CORVANE_LOAD4 (b + i), vc = CORVANE_LOAD4 (c + i), vd = CORVANE_LOAD4 (d + i);
            const Floats4 ab01 = __builtin_shufflevector (va, vb, 0, 4, 1, 5), ab23 = __builtin_shufflevector (va, vb, 2, 6, 3, 7);
            const Floats4 cd01 = __builtin_shufflevector (vc, vd, 0, 4, 1, 5), cd23 = __builtin_shufflevector (vc, vd, 2, 6, 3, 7);
            CORVANE_STORE4 (frames + 4 * i, __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5));
            CORVANE_STORE4 (frames + 4 * i + 4, __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7));
            CORVANE_STORE4 (frames + 4 * i + 8, __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5));
            CORVANE_STORE4 (frames + 4 * i + 12, __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7));
        }

        for (; i < numSamples; ++i)
        {
            frames[4 * i] = a[i];
            frames[4 * i + 1] = b[i];
            frames[4 * i + 2] = c[i];
            frames[4 * i + 3] = d[i];
        }
    }

    /** One stage's mid and side spectra for the next block: the sum over its partitions j of
        the input spectra j blocks before the first one's times the partitions' spectra. Both are
        held [slot or partition][channel][spectrum]. The sums of each run of eight bins stay in
        registers through all the partitions, one per channel and part, so that the
        multiply-adds overlap; bin 0 holds two real bins (see PartitionTransform) and is redone
        apart. For either vector width: every read and write is of whole vectors where they are
        aligned (AlignedFloats, spectra of whole vectors), as a template argument's type may
        assume. */
    template<typename Vector, int vectorsPerStep>
    inline __attribute__ ((always_inline)) void multiplyAccumulate (const float* __restrict inputRing,
                                                                    const float* __restrict inputCorners,
                                                                    int ringLength,
                                                                    int firstSlot,
                                                                    const float* __restrict filters,
                                                                    const float* __restrict filterCorners,
                                                                    int count,
                                                                    int bins,
                                                                    int imagOffset,
                                                                    float* __restrict mid,
                                                                    float* __restrict side) noexcept
    {
        constexpr int channels = BinauralFilters::numChannels;
        const int spectrumFloats = 2 * imagOffset, partFloats = channels * spectrumFloats;
        using C = BinauralFilters::Channel;

        constexpr int width = (int) (sizeof (Vector) / sizeof (float));
        constexpr int step = width * vectorsPerStep;

        for (int k = 0; k < bins; k += step)
        {
            Vector real[vectorsPerStep][channels] {}, imag[vectorsPerStep][channels] {};
            int slot = firstSlot;

            for (int j = 0; j < count; ++j)
            {
                const float* x = inputRing + slot * partFloats + k;
                const float* h = filters + j * partFloats + k;

                for (int v = 0; v < vectorsPerStep; ++v)
                {
                    for (int c = 0; c < channels; ++c)
                    {
                        const int at = c * spectrumFloats + v * width;
                        const Vector xReal = *reinterpret_cast<const Vector*> (x + at), xImag = *reinterpret_cast<const Vector*> (x + at + imagOffset);
                        const Vector hReal = *reinterpret_cast<const Vector*> (h + at), hImag = *reinterpret_cast<const Vector*> (h + at + imagOffset);
                        // One fused multiply-add each, where the machine has them.
                        real[v][c] += xReal * hReal;
                        real[v][c] -= xImag * hImag;
                        imag[v][c] += xReal * hImag;
                        imag[v][c] += xImag * hReal;
                    }
                }

                slot = slot == 0 ? ringLength - 1 : slot - 1;
            }

            for (int v = 0; v < vectorsPerStep; ++v)
            {
                const int at = k + v * width;
                *reinterpret_cast<Vector*> (mid + at) = real[v][C::w] + real[v][C::z] + real[v][C::x];
                *reinterpret_cast<Vector*> (mid + imagOffset + at) = imag[v][C::w] + imag[v][C::z] + imag[v][C::x];
                *reinterpret_cast<Vector*> (side + at) = real[v][C::y];
                *reinterpret_cast<Vector*> (side + imagOffset + at) = imag[v][C::y];
            }
        }

        // Bin 0: the real bins 0 and size / 2, each a plain product, from the corners (bin 0's
        // two floats of each channel, side by side: eight floats per slot or partition).
        static_assert (channels * 2 == vector::width);
        Floats8 corners {};
        int slot = firstSlot;

        for (int j = 0; j < count; ++j)
        {
            corners += CORVANE_LOAD8 (inputCorners + 8 * slot) * CORVANE_LOAD8 (filterCorners + 8 * j);
            slot = slot == 0 ? ringLength - 1 : slot - 1;
        }

        mid[0] = corners[2 * C::w] + corners[2 * C::z] + corners[2 * C::x];
        mid[imagOffset] = corners[2 * C::w + 1] + corners[2 * C::z + 1] + corners[2 * C::x + 1];
        side[0] = corners[2 * C::y];
        side[imagOffset] = corners[2 * C::y + 1];
    }

    /** multiplyAccumulate with both ears' filters: eight spectra per partition (mid W Y Z X, then
        side W Y Z X), each channel's input spectrum multiplied by its mid and its side filter.
        The sums are kept in two partial sums each (channels W Y and Z X), so that as many
        multiply-adds overlap as in the four-filter version. */
    template<typename Vector, int vectorsPerStep>
    inline __attribute__ ((always_inline)) void multiplyAccumulateBothEars (const float* __restrict inputRing,
                                                                            const float* __restrict inputCorners,
                                                                            int ringLength,
                                                                            int firstSlot,
                                                                            const float* __restrict filters,
                                                                            const float* __restrict filterCorners,
                                                                            int count,
                                                                            int bins,
                                                                            int imagOffset,
                                                                            float* __restrict mid,
                                                                            float* __restrict side) noexcept
    {
        constexpr int channels = BinauralFilters::numChannels;
        const int spectrumFloats = 2 * imagOffset, inputFloats = channels * spectrumFloats, filterFloats = 2 * inputFloats;

        constexpr int width = (int) (sizeof (Vector) / sizeof (float));
        constexpr int step = width * vectorsPerStep;

        for (int k = 0; k < bins; k += step)
        {
            Vector midReal[vectorsPerStep][2] {}, midImag[vectorsPerStep][2] {};
            Vector sideReal[vectorsPerStep][2] {}, sideImag[vectorsPerStep][2] {};
            int slot = firstSlot;

            for (int j = 0; j < count; ++j)
            {
                const float* x = inputRing + slot * inputFloats + k;
                const float* h = filters + j * filterFloats + k;

                for (int v = 0; v < vectorsPerStep; ++v)
                {
                    for (int c = 0; c < channels; ++c)
                    {
                        const int at = c * spectrumFloats + v * width, sideAt = at + inputFloats, half = c >> 1;
                        const Vector xReal = *reinterpret_cast<const Vector*> (x + at), xImag = *reinterpret_cast<const Vector*> (x + at + imagOffset);
                        const Vector mReal = *reinterpret_cast<const Vector*> (h + at), mImag = *reinterpret_cast<const Vector*> (h + at + imagOffset);
                        const Vector sReal = *reinterpret_cast<const Vector*> (h + sideAt), sImag = *reinterpret_cast<const Vector*> (h + sideAt + imagOffset);
                        midReal[v][half] += xReal * mReal;
                        midReal[v][half] -= xImag * mImag;
                        midImag[v][half] += xReal * mImag;
                        midImag[v][half] += xImag * mReal;
                        sideReal[v][half] += xReal * sReal;
                        sideReal[v][half] -= xImag * sImag;
                        sideImag[v][half] += xReal * sImag;
                        sideImag[v][half] += xImag * sReal;
                    }
                }

                slot = slot == 0 ? ringLength - 1 : slot - 1;
            }

            for (int v = 0; v < vectorsPerStep; ++v)
            {
                const int at = k + v * width;
                *reinterpret_cast<Vector*> (mid + at) = midReal[v][0] + midReal[v][1];
                *reinterpret_cast<Vector*> (mid + imagOffset + at) = midImag[v][0] + midImag[v][1];
                *reinterpret_cast<Vector*> (side + at) = sideReal[v][0] + sideReal[v][1];
                *reinterpret_cast<Vector*> (side + imagOffset + at) = sideImag[v][0] + sideImag[v][1];
            }
        }

        // Bin 0 (two real bins) from the corners: sixteen floats per partition, the mid filters'
        // eight then the side filters'.
        Floats8 midCorners {}, sideCorners {};
        int slot = firstSlot;

        for (int j = 0; j < count; ++j)
        {
            const Floats8 input = CORVANE_LOAD8 (inputCorners + 8 * slot);
            midCorners += input * CORVANE_LOAD8 (filterCorners + 16 * j);
            sideCorners += input * CORVANE_LOAD8 (filterCorners + 16 * j + 8);
            slot = slot == 0 ? ringLength - 1 : slot - 1;
        }

        mid[0] = midCorners[0] + midCorners[2] + midCorners[4] + midCorners[6];
        mid[imagOffset] = midCorners[1] + midCorners[3] + midCorners[5] + midCorners[7];
        side[0] = sideCorners[0] + sideCorners[2] + sideCorners[4] + sideCorners[6];
        side[imagOffset] = sideCorners[1] + sideCorners[3] + sideCorners[5] + sideCorners[7];
    }

    CORVANE_VECTOR_CLONES
    void multiplyAccumulate8 (const float* inputRing, const float* inputCorners, int ringLength, int firstSlot, const float* filters, const float* filterCorners, int count, int bins, int imagOffset, float* mid, float* side) noexcept
    {
        multiplyAccumulate<Floats8, 1> (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);
    }

    CORVANE_VECTOR_CLONES
    void multiplyAccumulateBothEars8 (const float* inputRing, const float* inputCorners, int ringLength, int firstSlot, const float* filters, const float* filterCorners, int count, int bins, int imagOffset, float* mid, float* side) noexcept
    {
        multiplyAccumulateBothEars<Floats8, 1> (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);
    }

#if CORVANE_VECTOR_WIDE
    // Sixteen bins a vector where the machine has 512-bit registers: half the loads, which bound
    // this loop.
    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void multiplyAccumulate16 (const float* inputRing, const float* inputCorners, int ringLength, int firstSlot, const float* filters, const float* filterCorners, int count, int bins, int imagOffset, float* mid, float* side) noexcept
    {
        multiplyAccumulate<Floats16, 2> (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);
    }

    __attribute__ ((target ("avx512f,avx512vl,avx2,fma"))) void multiplyAccumulateBothEars16 (const float* inputRing, const float* inputCorners, int ringLength, int firstSlot, const float* filters, const float* filterCorners, int count, int bins, int imagOffset, float* mid, float* side) noexcept
    {
        multiplyAccumulateBothEars<Floats16, 2> (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);
    }

    // Asked when the library loads (its own static initialisation may come before the
    // compiler's support code has read the processor, hence the explicit init).
    const bool hasWideVectors = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
    }();
#endif

    void multiplyAccumulateAny (bool bothEars, const float* inputRing, const float* inputCorners, int ringLength, int firstSlot, const float* filters, const float* filterCorners, int count, int bins, int imagOffset, float* mid, float* side) noexcept
    {
#if CORVANE_VECTOR_WIDE
        if (hasWideVectors && bins % 32 == 0)
        {
            if (bothEars)
                return multiplyAccumulateBothEars16 (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);

            return multiplyAccumulate16 (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);
        }
#endif
        if (bothEars)
            return multiplyAccumulateBothEars8 (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);

        multiplyAccumulate8 (inputRing, inputCorners, ringLength, firstSlot, filters, filterCorners, count, bins, imagOffset, mid, side);
    }
} // namespace

std::vector<MidSideConvolver::Stage> MidSideConvolver::layoutFor (int length)
{
    // Partition sizes along the filter, the last repeated to its end. Uniform partitions of the
    // head's size cost least, with FFTW as with the framework's FFT (MonitorBench and the host
    // bench): each stage of larger partitions costs more in transforms per sample than the
    // multiply-adds it saves (32 x 3 + 128 x 3, 32 x 7 + 256 and doubling sizes were all slower;
    // so was a 64-tap head with partitions of 64).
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
    bothEars = !filters.isSymmetric();
    filterLength = 0;

    for (const auto* ear : { &filters.taps, &filters.right })
        for (const auto& taps : *ear)
            filterLength = std::max (filterLength, (int) taps.size());

    const int longest = std::max (1, filterLength);
    auto read = [] (const std::vector<float>& taps, int index)
    { return index < (int) taps.size() ? taps[(size_t) index] : 0.0f; };

    // Filter f's tap: the left ear's W Y Z X, or with both ears' filters the mid filters
    // (hL + hR) / 2 for f < 4 and the side filters (hL - hR) / 2 after them.
    const size_t numFilters = bothEars ? 2 * numChannels : numChannels;
    auto tap = [&] (size_t filter, int index)
    {
        if (!bothEars)
            return read (filters.taps[filter], index);

        const size_t c = filter % numChannels;
        const float left = read (filters.taps[c], index), right = read (filters.right[c], index);
        return filter < numChannels ? 0.5f * (left + right) : 0.5f * (left - right);
    };

    levels.clear();
    int largest = 0;

    for (const auto& stage : layoutFor (longest))
    {
        jassert (stage.size % headSize == 0 && stage.offset >= stage.size && stage.offset % stage.size == 0);
        largest = std::max (largest, stage.size);

        Level level;
        level.stage = stage;
        level.ringLength = stage.offset / stage.size - 1 + stage.count;
        level.transform.prepare (2 * stage.size);

        const auto fftSize = (size_t) (2 * stage.size);
        const auto spectrumFloats = (size_t) level.transform.spectrumFloats();
        const size_t cornersPerPartition = 2 * numFilters;
        level.window.assign (numFilters * fftSize);
        level.filterSpectra.assign (numFilters * (size_t) stage.count * spectrumFloats);
        level.inputSpectra.assign (numChannels * (size_t) level.ringLength * spectrumFloats);
        level.inputCorners.assign (2 * numChannels * (size_t) level.ringLength);
        level.filterCorners.assign (cornersPerPartition * (size_t) stage.count);
        level.midSpectrum.assign (spectrumFloats);
        level.sideSpectrum.assign (spectrumFloats);
        level.midOut.assign ((size_t) stage.size);
        level.sideOut.assign ((size_t) stage.size);

        // Each partition's taps, zero-padded to the transform, scaled for the way back.
        const float scale = 1.0f / level.transform.roundTripGain();

        for (int j = 0; j < stage.count; ++j)
        {
            level.window.fill (0.0f);

            for (size_t f = 0; f < numFilters; ++f)
                for (int k = 0; k < stage.size; ++k)
                    level.window.data()[f * fftSize + (size_t) k] = scale * tap (f, stage.offset + j * stage.size + k);

            auto spectrum = [&] (size_t f)
            { return level.filterSpectra.data() + ((size_t) j * numFilters + f) * spectrumFloats; };

            for (size_t f = 0; f < numFilters; f += 2)
                level.transform.forward (level.window.data() + f * fftSize, level.window.data() + (f + 1) * fftSize, 1, spectrum (f), spectrum (f + 1));

            for (size_t f = 0; f < numFilters; ++f)
            {
                level.filterCorners.data()[cornersPerPartition * (size_t) j + 2 * f] = spectrum (f)[0];
                level.filterCorners.data()[cornersPerPartition * (size_t) j + 2 * f + 1] = spectrum (f)[level.transform.imagOffset()];
            }
        }

        levels.push_back (std::move (level));
    }

    keep = std::max (2 * largest, headSize);
    capacity = 4 * keep;
    // Whole vectors may read a few floats past the newest frame.
    history.assign ((size_t) (numChannels * capacity) + AlignedFloats::floatsPerBlock);

    headTaps.assign (numFilters * (size_t) headSize);

    for (size_t f = 0; f < numFilters; ++f)
    {
        const size_t first = f / numChannels * numChannels * (size_t) headSize, c = f % numChannels;

        for (int j = 0; j < headSize; ++j)
            headTaps.data()[first + (size_t) (numChannels * j) + c] = tap (f, headSize - 1 - j);
    }

    prepared = true;
    reset();
}

void MidSideConvolver::reset() noexcept
{
    for (auto& level : levels)
    {
        level.inputSpectra.fill (0.0f);
        level.inputCorners.fill (0.0f);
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

    interleave (input, offset, frames, numSamples);

    if (bothEars)
        convolveHeadBothEars (headTaps.data(), frames, left, right, numSamples);
    else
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
    const int size = level.stage.size;
    const float* frames = history.data() + numChannels * (writeFrame - 2 * size);
    auto& transform = level.transform;
    const auto spectrumFloats = (size_t) transform.spectrumFloats();
    level.newest = (level.newest + 1) % level.ringLength;
    float* newest = level.inputSpectra.data() + (size_t) level.newest * numChannels * spectrumFloats;
    transform.forward (frames, frames + 1, numChannels, newest, newest + spectrumFloats);
    transform.forward (frames + 2, frames + 3, numChannels, newest + 2 * spectrumFloats, newest + 3 * spectrumFloats);

    // The next block's output from partition j needs the input block offset / size + j blocks
    // back; the newest spectrum is one block back.
    const int firstBack = level.stage.offset / size - 1;
    const int firstSlot = (level.newest - firstBack % level.ringLength + level.ringLength) % level.ringLength;
    float* mid = level.midSpectrum.data();
    float* side = level.sideSpectrum.data();
    // Bin 0's two floats of each channel, side by side, for the multiply-adds.
    const int imagOffset = transform.imagOffset();
    float* corners = level.inputCorners.data() + 8 * level.newest;

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        corners[2 * c] = newest[c * spectrumFloats];
        corners[2 * c + 1] = newest[c * spectrumFloats + (size_t) imagOffset];
    }

    multiplyAccumulateAny (bothEars, level.inputSpectra.data(), level.inputCorners.data(), level.ringLength, firstSlot, level.filterSpectra.data(), level.filterCorners.data(), level.stage.count, transform.bins(), imagOffset, mid, side);

    transform.inverseSecondHalf (mid, side, level.midOut.data(), level.sideOut.data());
}

} // namespace corvane::monitor
