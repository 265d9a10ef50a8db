// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralDecoder.h"
#include "monitor/BinauralFilterFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::monitor::test
{

inline std::vector<char> readShippedFile (int rate)
{
    const std::string path = std::string (CORVANE_BINAURAL_DIR) + "/corvane-binaural-" + std::to_string (rate) + ".bin";
    std::ifstream stream (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

inline constexpr int shippedRates[] { 44100, 48000, 88200, 96000 };

inline BinauralFilters shippedFilters (int rate)
{
    const auto bytes = readShippedFile (rate);
    auto result = BinauralFilterFile::parse (bytes.data(), bytes.size());
    EXPECT_TRUE (result.ok) << result.error;
    return std::move (result.filters);
}

/** The four files as shipped, each changed by change (BinauralFilters&) first. */
template<typename Change>
BinauralFilterSet shippedSetWith (Change&& change)
{
    BinauralFilterSet set;

    for (int rate : shippedRates)
    {
        auto filters = shippedFilters (rate);
        change (filters);
        set.add (std::move (filters));
    }

    return set;
}

/** The four files as shipped. */
inline BinauralFilterSet shippedSet()
{
    return shippedSetWith ([] (BinauralFilters&) {});
}

/** Both ears' eight filters for a mirror-image set: the right ear's are the left's with Y
    negated, given explicitly. */
inline void giveMirroredRightEar (BinauralFilters& filters)
{
    filters.right = filters.taps;

    for (auto& tap : filters.right[BinauralFilters::y])
        tap = -tap;
}

/** A right ear of its own, related to the left by no mirror: each channel's mirrored filter
    scaled and delayed by a few samples, differently per channel. The latency stays. */
inline void giveOwnRightEar (BinauralFilters& filters)
{
    giveMirroredRightEar (filters);
    const float gains[] { 0.8f, 0.6f, 1.2f, 0.7f };
    const int delays[] { 3, 5, 1, 4 };

    for (size_t c = 0; c < BinauralFilters::numChannels; ++c)
    {
        auto& taps = filters.right[c];
        taps.insert (taps.begin(), (size_t) delays[c], 0.0f);
        taps.resize (filters.taps[c].size());

        for (auto& tap : taps)
            tap *= gains[c];
    }
}

/** Four channels of input, two of output. */
struct Signal
{
    std::vector<std::vector<float>> channels;

    explicit Signal (int numChannels, int numSamples)
        : channels ((size_t) numChannels, std::vector<float> ((size_t) numSamples, 0.0f))
    {
    }

    int size() const { return (int) channels[0].size(); }
};

/** Runs input through the decoder in blocks of the given sizes (repeated until the input ends). */
inline Signal render (BinauralDecoder& decoder, const Signal& input, const std::vector<int>& blockSizes)
{
    Signal output (2, input.size());
    size_t next = 0;

    for (int start = 0; start < input.size();)
    {
        const int n = std::min (blockSizes[next++ % blockSizes.size()], input.size() - start);
        const float* in[4];
        float* out[2] { output.channels[0].data() + start, output.channels[1].data() + start };

        for (size_t c = 0; c < 4; ++c)
            in[c] = input.channels[c].data() + start;

        decoder.process (in, out, n);
        start += n;
    }

    return output;
}

inline float peakOf (const Signal& signal)
{
    float peak = 0.0f;

    for (const auto& channel : signal.channels)
        for (float v : channel)
            peak = std::max (peak, std::abs (v));

    return peak;
}

inline float maxDifference (const Signal& a, const Signal& b, int from = 0)
{
    float difference = 0.0f;

    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t i = (size_t) from; i < a.channels[c].size(); ++i)
            difference = std::max (difference, std::abs (a.channels[c][i] - b.channels[c][i]));

    return difference;
}

} // namespace corvane::monitor::test
