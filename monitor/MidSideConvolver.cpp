// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/MidSideConvolver.h"

#include <algorithm>

namespace corvane::monitor
{

namespace
{
    constexpr int orderOf (int size) noexcept
    {
        return size <= 1 ? 0 : 1 + orderOf (size / 2);
    }

    constexpr int fftOrder = orderOf (2 * MidSideConvolver::partitionSize);
    static_assert ((1 << fftOrder) == 2 * MidSideConvolver::partitionSize, "the partition must be a power of two");

    /** accumulator += a * b over numBins complex values, each spectrum held as numBins real parts
    followed by numBins imaginary parts (a layout the compiler can vectorise). */
    void multiplyAdd (float* __restrict accumulator, const float* __restrict a, const float* __restrict b, int numBins) noexcept
    {
        float* __restrict accumulatorImag = accumulator + numBins;
        const float* aImag = a + numBins;
        const float* bImag = b + numBins;

        for (int k = 0; k < numBins; ++k)
        {
            accumulator[k] += a[k] * b[k] - aImag[k] * bImag[k];
            accumulatorImag[k] += a[k] * bImag[k] + aImag[k] * b[k];
        }
    }
} // namespace

void MidSideConvolver::prepare (const BinauralFilters& filters)
{
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
    const int length = std::max (1, filters.length());
    numPartitions = (length + partitionSize - 1) / partitionSize;
    const int numLater = numPartitions - 1;
    const size_t spectrumFloats = 2 * numBins;

    work.assign (2 * fftSize, 0.0f);
    timeBuffer.assign (fftSize, {});
    frequencyBuffer.assign (fftSize, {});
    midSpectrum.assign (2 * numBins, 0.0f);
    sideSpectrum.assign (2 * numBins, 0.0f);
    midTail.assign (partitionSize, 0.0f);
    sideTail.assign (partitionSize, 0.0f);

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const auto& taps = filters.taps[c];
        auto tap = [&] (int index)
        { return index < (int) taps.size() ? taps[(size_t) index] : 0.0f; };

        directTaps[c].resize (partitionSize);

        for (int k = 0; k < partitionSize; ++k)
            directTaps[c][(size_t) k] = tap (k);

        filterSpectra[c].assign ((size_t) numLater * spectrumFloats, 0.0f);

        for (int j = 0; j < numLater; ++j)
        {
            std::fill (work.begin(), work.end(), 0.0f);

            for (int k = 0; k < partitionSize; ++k)
                work[(size_t) k] = tap ((j + 1) * partitionSize + k);

            fft->performRealOnlyForwardTransform (work.data(), true);
            float* spectrum = filterSpectra[c].data() + (size_t) j * spectrumFloats;

            for (size_t k = 0; k < (size_t) numBins; ++k)
            {
                spectrum[k] = work[2 * k];
                spectrum[(size_t) numBins + k] = work[2 * k + 1];
            }
        }

        history[c].assign (2 * partitionSize, 0.0f);
        inputSpectra[c].assign ((size_t) numLater * spectrumFloats, 0.0f);
    }

    reset();
}

void MidSideConvolver::reset() noexcept
{
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        std::fill (history[c].begin(), history[c].end(), 0.0f);
        std::fill (inputSpectra[c].begin(), inputSpectra[c].end(), 0.0f);
    }

    std::fill (midTail.begin(), midTail.end(), 0.0f);
    std::fill (sideTail.begin(), sideTail.end(), 0.0f);
    position = 0;
    newestSpectrum = 0;
}

void MidSideConvolver::process (const float* const* input, float* left, float* right, int numSamples) noexcept
{
    if (fft == nullptr)
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    int done = 0;

    while (done < numSamples)
    {
        const int chunk = std::min (numSamples - done, partitionSize - position);
        processChunk (input, done, left + done, right + done, chunk);
        done += chunk;
    }
}

void MidSideConvolver::processChunk (const float* const* input, int offset, float* left, float* right, int numSamples) noexcept
{
    for (size_t c = 0; c < (size_t) numChannels; ++c)
        std::copy (input[c] + offset, input[c] + offset + numSamples, history[c].begin() + partitionSize + position);

    // Mid into left and side into right, then the two ears from them.
    std::copy (midTail.begin() + position, midTail.begin() + position + numSamples, left);
    std::copy (sideTail.begin() + position, sideTail.begin() + position + numSamples, right);

    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        float* destination = c == BinauralFilters::y ? right : left;
        const float* newest = history[c].data() + partitionSize + position;

        // Tap k meets the input k samples back; the history holds a whole block before this one.
        for (int k = 0; k < partitionSize; ++k)
            juce::FloatVectorOperations::addWithMultiply (destination, newest - k, directTaps[c][(size_t) k], numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = left[i], side = right[i];
        left[i] = mid + side;
        right[i] = mid - side;
    }

    position += numSamples;

    if (position == partitionSize)
        finishPartition();
}

void MidSideConvolver::finishPartition() noexcept
{
    position = 0;
    const int numLater = numPartitions - 1;

    if (numLater == 0)
    {
        for (auto& h : history)
            std::copy (h.begin() + partitionSize, h.end(), h.begin());

        return;
    }

    const size_t spectrumFloats = 2 * numBins;
    newestSpectrum = (newestSpectrum + 1) % numLater;

    // Overlap-save: the spectrum of the last two blocks of each channel. Two real channels go
    // through one complex transform (W + iY, Z + iX) and are told apart by their symmetry.
    for (size_t pair = 0; pair < (size_t) numChannels; pair += 2)
    {
        const auto& real = history[pair];
        const auto& imaginary = history[pair + 1];

        for (size_t i = 0; i < (size_t) fftSize; ++i)
            timeBuffer[i] = { real[i], imaginary[i] };

        fft->perform (timeBuffer.data(), frequencyBuffer.data(), false);

        float* first = inputSpectra[pair].data() + (size_t) newestSpectrum * spectrumFloats;
        float* second = inputSpectra[pair + 1].data() + (size_t) newestSpectrum * spectrumFloats;

        for (size_t k = 0; k < (size_t) numBins; ++k)
        {
            // first = (z + conj mirror) / 2, second = (z - conj mirror) / 2i.
            const Complex z = frequencyBuffer[k];
            const Complex mirror = frequencyBuffer[((size_t) fftSize - k) % (size_t) fftSize];
            first[k] = 0.5f * (z.real() + mirror.real());
            first[(size_t) numBins + k] = 0.5f * (z.imag() - mirror.imag());
            second[k] = 0.5f * (z.imag() + mirror.imag());
            second[(size_t) numBins + k] = 0.5f * (mirror.real() - z.real());
        }
    }

    for (auto& h : history)
        std::copy (h.begin() + partitionSize, h.end(), h.begin());

    std::fill (midSpectrum.begin(), midSpectrum.end(), 0.0f);
    std::fill (sideSpectrum.begin(), sideSpectrum.end(), 0.0f);

    // The next block's output from partition j (1..) needs the input block j blocks back.
    for (int j = 1; j <= numLater; ++j)
    {
        const int slot = (newestSpectrum - (j - 1) + numLater) % numLater;

        for (size_t c = 0; c < (size_t) numChannels; ++c)
        {
            float* destination = c == BinauralFilters::y ? sideSpectrum.data() : midSpectrum.data();
            multiplyAdd (destination,
                         inputSpectra[c].data() + (size_t) slot * spectrumFloats,
                         filterSpectra[c].data() + (size_t) (j - 1) * spectrumFloats,
                         numBins);
        }
    }

    // Both real results from one inverse transform: mid + i side, over the whole circle (the
    // upper half holds the conjugates of the lower).
    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        const float midReal = midSpectrum[k], midImag = midSpectrum[(size_t) numBins + k];
        const float sideReal = sideSpectrum[k], sideImag = sideSpectrum[(size_t) numBins + k];
        frequencyBuffer[k] = { midReal - sideImag, midImag + sideReal };

        if (k > 0 && k < (size_t) numBins - 1)
            frequencyBuffer[(size_t) fftSize - k] = { midReal + sideImag, sideReal - midImag };
    }

    fft->perform (frequencyBuffer.data(), timeBuffer.data(), true);

    for (size_t i = 0; i < (size_t) partitionSize; ++i)
    {
        midTail[i] = timeBuffer[(size_t) partitionSize + i].real();
        sideTail[i] = timeBuffer[(size_t) partitionSize + i].imag();
    }
}

} // namespace corvane::monitor
