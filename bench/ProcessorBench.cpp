// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Cost of the audio path per sample, against the bare memory-bound kernel that any 2-in/4-out
// panner must run: four outputs, each a scaled sum of the two inputs.

#include "processor/QuellmarAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void fillNoise (juce::AudioBuffer<float>& buffer, int channels)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, uniform (random));
}

void BM_BareKernel (benchmark::State& state)
{
    std::vector<float> left (blockSize, 0.25f), right (blockSize, -0.25f);
    std::vector<float> out[4];
    for (auto& o : out)
        o.resize (blockSize);

    const float a[4] { 0.5f, 0.3f, 0.1f, 0.4f }, b[4] { 0.5f, -0.3f, 0.1f, 0.4f };

    for (auto _ : state)
    {
        for (int k = 0; k < 4; ++k)
        {
            float* o = out[k].data();
            for (int i = 0; i < blockSize; ++i)
                o[i] = a[k] * left[(size_t) i] + b[k] * right[(size_t) i];
        }

        benchmark::DoNotOptimize (out[0].data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** processBlock with the given inputs; every block changes the parameter (or none when -1). */
void runProcessor (benchmark::State& state, int numInputs, int parameterChangedEachBlock)
{
    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
    layout.outputBuses.add (juce::AudioChannelSet::ambisonic (1));
    processor.setBusesLayout (layout);
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 0.5f);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> source (4, blockSize), buffer (4, blockSize);
    fillNoise (source, numInputs);
    juce::MidiBuffer midi;

    // Let every gain settle first.
    for (int i = 0; i < 40; ++i)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
    }

    float value = 0.3f;

    for (auto _ : state)
    {
        if (parameterChangedEachBlock >= 0)
        {
            value = value > 0.6f ? 0.3f : value + 0.01f;
            processor.setParameter (parameterChangedEachBlock, value);
        }

        // Each block starts from the same input; only processBlock is timed.
        buffer.makeCopyOf (source, true);
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_StereoSettled (benchmark::State& state) { runProcessor (state, 2, -1); }
void BM_MonoSettled (benchmark::State& state) { runProcessor (state, 1, -1); }
void BM_StereoGlidingAzimuth (benchmark::State& state) { runProcessor (state, 2, QuellmarAudioProcessor::azimuthIndex); }
void BM_StereoGlidingGain (benchmark::State& state) { runProcessor (state, 2, QuellmarAudioProcessor::gainIndex); }

/** Prints the usual table, then ns per sample and the ratio to the bare kernel. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nsPerSample[run.benchmark_name()] = run.GetAdjustedRealTime() / blockSize;
    }

    void printRatios() const
    {
        const auto bare = nsPerSample.find ("BM_BareKernel");
        if (bare == nsPerSample.end())
            return;

        std::printf ("\n%-28s %12s %10s\n", "benchmark", "ns/sample", "x bare");

        for (const auto& [name, ns] : nsPerSample)
            std::printf ("%-28s %12.3f %10.2f\n", name.c_str(), ns, ns / bare->second);
    }

private:
    std::map<std::string, double> nsPerSample;
};
} // namespace

BENCHMARK (BM_BareKernel);
BENCHMARK (BM_StereoSettled)->UseManualTime();
BENCHMARK (BM_MonoSettled)->UseManualTime();
BENCHMARK (BM_StereoGlidingAzimuth)->UseManualTime();
BENCHMARK (BM_StereoGlidingGain)->UseManualTime();

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
