// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Cost of the audio path per sample, against two floors measured in the same run: the bare
// memory-bound kernel that any 2-in/4-out panner must run (four outputs, each a scaled sum of
// the two inputs), and the latency of one bare glide, below which no gliding gain can go.

#include "BenchReport.h"

#include "processor/QuellmarAudioProcessor.h"

#include <cmath>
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
    // The channels lie one after another, as in the processor's buffer: separately allocated
    // vectors land at addresses that differ from run to run, and where an output happens to sit
    // a multiple of 4 KiB after an input, stores falsely delay loads and the floor rises by half.
    juce::AudioBuffer<float> buffer (6, blockSize);
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, blockSize);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -0.25f, blockSize);
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    float* const outputs[4] { buffer.getWritePointer (2), buffer.getWritePointer (3), buffer.getWritePointer (4), buffer.getWritePointer (5) };

    const float a[4] { 0.5f, 0.3f, 0.1f, 0.4f }, b[4] { 0.5f, -0.3f, 0.1f, 0.4f };

    for (auto _ : state)
    {
        for (int k = 0; k < 4; ++k)
        {
            float* o = outputs[k];
            for (int i = 0; i < blockSize; ++i)
                o[i] = a[k] * left[i] + b[k] * right[i];
        }

        benchmark::DoNotOptimize (outputs[0]);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_GlideFloor (benchmark::State& state)
{
    // One glide recurrence alone: the double multiply-add rounded to float, each sample waiting
    // for the one before. A gain that glides sample by sample cannot go faster than this chain.
    float gain = 1.0f, target = 0.3f;
    benchmark::DoNotOptimize (target);

    for (auto _ : state)
    {
        const double share = (double) target * 0.005;

        for (int i = 0; i < blockSize; ++i)
            gain = (float) ((double) gain * 0.995 + share);

        benchmark::DoNotOptimize (gain);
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
        corvane::bench::timeOnce (state, [&]
                                  { processor.processBlock (buffer, midi); });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** processBlock on stereo input that cycles through the given blocks, with every gain settled
    first: the cost of input that is very small, against normal input in the same run. */
void runStereoInput (benchmark::State& state, const juce::AudioBuffer<float>& input)
{
    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 0.5f);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    const int numBlocks = input.getNumSamples() / blockSize;
    int block = 0;

    const auto nextBlock = [&]
    {
        buffer.clear();

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, block * blockSize, blockSize);

        block = (block + 1) % numBlocks;
    };

    for (int i = 0; i < 40; ++i)
    {
        nextBlock();
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        nextBlock();
        corvane::bench::timeOnce (state, [&]
                                  { processor.processBlock (buffer, midi); });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** Noise of the given peak, one block per channel. */
juce::AudioBuffer<float> noiseBlock (float peak)
{
    juce::AudioBuffer<float> input (2, blockSize);
    fillNoise (input, 2);
    input.applyGain (peak * 2.0f);
    return input;
}

void BM_StereoNormalInput (benchmark::State& state) { runStereoInput (state, noiseBlock (0.5f)); }

// Every sample below the smallest normal float (1.2e-38), as a decaying tail or a denormal
// source hands over.
void BM_StereoDenormalInput (benchmark::State& state) { runStereoInput (state, noiseBlock (1.0e-39f)); }

void BM_StereoFadeToSilence (benchmark::State& state)
{
    // Noise fading exponentially from 0.5 to below the smallest denormal over 256 blocks
    // (2.7 s at 48 kHz), as a reverb tail or a release does; the run cycles through all of it.
    constexpr int numBlocks = 256;
    juce::AudioBuffer<float> input (2, numBlocks * blockSize);
    fillNoise (input, 2);
    const double decay = std::log (1.0e-46 / 0.5) / (double) input.getNumSamples();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, (float) ((double) input.getSample (c, i) * std::exp (decay * i)));

    runStereoInput (state, input);
}

void BM_StereoSettled (benchmark::State& state) { runProcessor (state, 2, -1); }
void BM_MonoSettled (benchmark::State& state) { runProcessor (state, 1, -1); }
void BM_StereoGlidingAzimuth (benchmark::State& state) { runProcessor (state, 2, QuellmarAudioProcessor::azimuthIndex); }
void BM_StereoGlidingGain (benchmark::State& state) { runProcessor (state, 2, QuellmarAudioProcessor::gainIndex); }
void BM_MonoGlidingAzimuth (benchmark::State& state) { runProcessor (state, 1, QuellmarAudioProcessor::azimuthIndex); }
void BM_TimerOverhead (benchmark::State& state) { corvane::bench::timerOverhead (state); }
} // namespace

BENCHMARK (BM_BareKernel)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_GlideFloor)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_TimerOverhead)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_StereoSettled)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_MonoSettled)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_StereoGlidingAzimuth)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_StereoGlidingGain)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_MonoGlidingAzimuth)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_StereoNormalInput)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_StereoDenormalInput)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_StereoFadeToSilence)->UseManualTime()->ComputeStatistics ("min", corvane::bench::fastest);

int main (int argc, char** argv)
{
    corvane::bench::stayOffScreen();
    benchmark::Initialize (&argc, argv);
    corvane::bench::RatioReporter reporter (blockSize, "BM_TimerOverhead", { { "BM_BareKernel", "x bare kernel" }, { "BM_GlideFloor", "x glide floor" } });
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
