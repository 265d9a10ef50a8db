// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace corvane::monitor
{

/** Convolves ambiX W Y Z X with the left ear's four filters and forms both ears from mid and
    side: M = W*hW + Z*hZ + X*hX, S = Y*hY, left = M + S, right = M - S (the right ear's filters
    are the left's with Y negated). Four convolutions give two ears.

    Uniformly partitioned, with no delay of its own: the first partition is convolved directly
    in the time domain, sample by sample as the input arrives; the later partitions only ever
    need input blocks that are already complete, so they are convolved by FFT (overlap-save,
    one frequency-domain delay line per channel) each time a block completes: two complex
    transforms for the four channels and one back for both ears. Input is buffered
    internally, so any sequence of call sizes gives the same output.

    prepare allocates everything; process neither allocates nor waits. (The framework's
    fallback FFT takes a spin lock of its own inside each transform; the FFT object belongs to
    this convolver alone, so that lock is never contended.)
*/
class MidSideConvolver
{
public:
    // The direct partition costs 4 x partitionSize multiply-adds a sample, the FFTs about the
    // same whatever the size: 32 was the fastest of 16, 32, 64 and 128 (MonitorBench).
    static constexpr int partitionSize = 32;

    void prepare (const BinauralFilters& filters);
    void reset() noexcept;

    /** Any numSamples; input holds W Y Z X. */
    void process (const float* const* input, float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numChannels = BinauralFilters::numChannels;
    static constexpr int fftSize = 2 * partitionSize;
    static constexpr int numBins = fftSize / 2 + 1;

    void processChunk (const float* const* input, int offset, float* left, float* right, int numSamples) noexcept;
    void finishPartition() noexcept;

    std::unique_ptr<juce::dsp::FFT> fft;
    int numPartitions = 0; // including the direct one
    int position = 0;      // within the current partition
    int newestSpectrum = 0;

    // Per channel: the first partition's taps, convolved directly.
    std::array<std::vector<float>, numChannels> directTaps;
    // Per channel: the previous and the current input block, one after the other.
    std::array<std::vector<float>, numChannels> history;
    // Per channel: the later partitions' spectra, numBins complex values each, one after another.
    std::array<std::vector<float>, numChannels> filterSpectra;
    // Per channel: the spectra of the latest input blocks, a ring of numPartitions - 1.
    std::array<std::vector<float>, numChannels> inputSpectra;

    // What the later partitions add to the mid and the side of the current block.
    std::vector<float> midTail, sideTail;
    std::vector<float> work, midSpectrum, sideSpectrum;
    using Complex = juce::dsp::Complex<float>;
    std::vector<Complex> timeBuffer, frequencyBuffer;
};

} // namespace corvane::monitor
