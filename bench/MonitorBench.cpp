// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Cost of the monitor's binaural decoder per instance at 48 kHz in 512-sample blocks, against two
// floors measured in the same run: a bare copy of the four input channels (the least any
// 4-channel effect does) and one forward transform of two channels at the size of the
// convolution's smallest stage (twice the direct head). The decoder with both ears' eight
// filters (a set that is no mirror image) is also given as a ratio to the four-filter one.

#include "BenchReport.h"

#include "monitor/BinauralDecoder.h"
#include "monitor/BinauralFilterFile.h"
#include "monitor/MonitorEngine.h"
#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/sharp/SharpDecoder.h"
#include "tests/HrtfTestSets.h"

#include <juce_dsp/juce_dsp.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace
{
using namespace corvane::monitor;

constexpr int blockSize = 512;

/** The shipped filters, or with bothEars a right ear of their own (the left's mirror image,
    quieter and a few samples later: the eight-filter path, at the same length). */
BinauralFilterSet shippedSet (bool bothEars = false)
{
    BinauralFilterSet set;

    for (int rate : { 44100, 48000, 88200, 96000 })
    {
        std::ifstream stream (std::string (CORVANE_BINAURAL_DIR) + "/corvane-binaural-" + std::to_string (rate) + ".bin", std::ios::binary);
        const std::vector<char> bytes { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
        auto result = BinauralFilterFile::parse (bytes.data(), bytes.size());

        if (!result.ok)
        {
            std::fprintf (stderr, "%s\n", result.error.c_str());
            std::exit (1);
        }

        if (bothEars)
        {
            auto& filters = result.filters;
            filters.right = filters.taps;

            for (size_t c = 0; c < BinauralFilters::numChannels; ++c)
            {
                auto& taps = filters.right[c];
                taps.insert (taps.begin(), 3, 0.0f);
                taps.resize (filters.taps[c].size());

                for (auto& tap : taps)
                    tap *= c == BinauralFilters::y ? -0.7f : 0.7f;
            }
        }

        set.add (std::move (result.filters));
    }

    return set;
}

/** Four channels of noise and two of output, one after another. */
juce::AudioBuffer<float> makeBuffer()
{
    juce::AudioBuffer<float> buffer (6, blockSize);
    buffer.clear();
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, uniform (random));

    return buffer;
}

void BM_FourChannelCopy (benchmark::State& state)
{
    juce::AudioBuffer<float> input = makeBuffer(), output (4, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 4; ++c)
            juce::FloatVectorOperations::copy (output.getWritePointer (c), input.getReadPointer (c), blockSize);

        benchmark::DoNotOptimize (output.getWritePointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_PartitionFft (benchmark::State& state)
{
    PartitionTransform transform;
    transform.prepare (2 * MidSideConvolver::headSize);
    AlignedFloats input, output;
    input.assign ((size_t) (2 * transform.size()), 0.25f);
    output.assign ((size_t) (2 * transform.spectrumFloats()));

    for (auto _ : state)
    {
        transform.forward (input.data(), input.data() + transform.size(), 1, output.data(), output.data() + transform.spectrumFloats());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
}

void runDecoder (benchmark::State& state, bool turning, bool bothEars = false)
{
    BinauralDecoder decoder (shippedSet (bothEars));
    decoder.prepare (48000.0, blockSize);
    auto buffer = makeBuffer();
    const float* const in[4] { buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getReadPointer (2), buffer.getReadPointer (3) };
    float* const out[2] { buffer.getWritePointer (4), buffer.getWritePointer (5) };
    float yaw = 0.0f;

    for (auto _ : state)
    {
        // A head tracker's update every block keeps the rotation gliding.
        if (turning)
        {
            yaw = yaw > 170.0f ? -170.0f : yaw + 3.0f;
            decoder.setOrientation (yaw, 10.0f, 0.0f);
        }

        decoder.process (in, out, blockSize);
        benchmark::DoNotOptimize (out[0]);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** The whole engine once its glides have landed: at the default gain with the head ahead, or
    with the head held at 10 degrees of yaw. */
void runSettledEngine (benchmark::State& state, float yaw)
{
    MonitorEngine engine (shippedSet());
    engine.prepare (48000.0, blockSize);
    engine.setOrientation (yaw, 0.0f, 0.0f);
    auto buffer = makeBuffer();
    const float* const in[4] { buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getReadPointer (2), buffer.getReadPointer (3) };
    float* const out[2] { buffer.getWritePointer (4), buffer.getWritePointer (5) };

    for (int i = 0; i < 200; ++i)
        engine.process (in, out, blockSize);

    if (!engine.isSettled())
    {
        state.SkipWithError ("the glides did not land");
        return;
    }

    for (auto _ : state)
    {
        engine.process (in, out, blockSize);
        benchmark::DoNotOptimize (out[0]);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** The parametric decoder at 48 kHz, from the KEMAR set and the filters designed from it, on
    noise in all four channels. */
void BM_SharpDecoder (benchmark::State& state)
{
    const auto set = test::loadKemar();

    if (set.numDirections() == 0)
    {
        state.SkipWithError ("no KEMAR set");
        return;
    }

    const auto design = BinauralDesigner::design (set, 48000.0);
    SharpDecoder decoder (set, design.filters);
    decoder.prepare (48000.0, blockSize);
    auto buffer = makeBuffer();
    const float* const in[4] { buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getReadPointer (2), buffer.getReadPointer (3) };
    float* const out[2] { buffer.getWritePointer (4), buffer.getWritePointer (5) };

    for (auto _ : state)
    {
        decoder.process (in, out, blockSize);
        benchmark::DoNotOptimize (out[0]);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_DecoderStillHead (benchmark::State& state) { runDecoder (state, false); }
void BM_DecoderEightFiltersStillHead (benchmark::State& state) { runDecoder (state, false, true); }
void BM_EngineSettledDefaultGain (benchmark::State& state) { runSettledEngine (state, 0.0f); }
void BM_EngineSettledYaw10 (benchmark::State& state) { runSettledEngine (state, 10.0f); }
void BM_DecoderTurningHead (benchmark::State& state) { runDecoder (state, true); }
void BM_TimerOverhead (benchmark::State& state) { corvane::bench::timerOverhead (state); }
} // namespace

BENCHMARK (BM_FourChannelCopy)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_PartitionFft)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_TimerOverhead)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_DecoderStillHead)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_DecoderEightFiltersStillHead)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_DecoderTurningHead)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_EngineSettledDefaultGain)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_EngineSettledYaw10)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_SharpDecoder)->ComputeStatistics ("min", corvane::bench::fastest);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    corvane::bench::RatioReporter reporter (blockSize, "BM_TimerOverhead", { { "BM_FourChannelCopy", "x 4-ch copy" }, { "BM_PartitionFft", "x 2-ch FFT" }, { "BM_DecoderStillHead", "x 4 filters" } });
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
