// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "processor/QuellmarAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// Counts heap allocations made while a test has asked to watch, to prove that the audio
// path never allocates.
namespace
{
std::atomic<bool> watchingAllocations { false };
std::atomic<int> allocationsSeen { 0 };
} // namespace

void* operator new (std::size_t size)
{
    if (watchingAllocations.load())
        allocationsSeen.fetch_add (1);

    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }

namespace
{
constexpr float zeroDbMeter = 60.0f / 70.0f;

class ProcessorAudio : public ::testing::Test
{
protected:
    void configure (int numInputs, int blockSize = 512)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
        layout.outputBuses.add (juce::AudioChannelSet::ambisonic (1));
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    }

    /** Runs blocks of a constant input until every gain has settled. */
    void settle (float left = 1.0f, float right = 1.0f)
    {
        juce::AudioBuffer<float> buffer (4, 4096);
        for (int round = 0; round < 3; ++round)
            process (buffer, left, right);
    }

    void process (juce::AudioBuffer<float>& buffer, float left, float right)
    {
        buffer.clear();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, left);
            buffer.setSample (1, i, right);
        }
        processor.processBlock (buffer, midi);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ProcessorAudio, MonoFeedsBothEncodersFromChannelZero)
{
    configure (1);
    settle();

    juce::AudioBuffer<float> buffer (4, 64);
    process (buffer, 0.5f, 123.0f);  // channel 1 is an output only

    // Front, 1 m, attenuation off: each encoder W = X = 0.5, summed twice.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.5f);  // W
    EXPECT_NEAR (buffer.getSample (1, 10), 0.0f, 1e-7f);  // Y
    EXPECT_NEAR (buffer.getSample (2, 10), 0.0f, 1e-7f);  // Z
    EXPECT_FLOAT_EQ (buffer.getSample (3, 10), 0.5f);  // X
    EXPECT_EQ (processor.inputLevels[0].load(), processor.inputLevels[1].load());
}

TEST_F (ProcessorAudio, StereoSecondChannelReachesOnlyTheSecondEncoder)
{
    configure (2);
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 1.0f);  // left source +90° left, right -90°
    settle();

    juce::AudioBuffer<float> buffer (4, 64);
    process (buffer, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 5), 0.5f);
    EXPECT_NEAR (buffer.getSample (1, 5), 0.5f, 1e-6f);  // +Y: left

    process (buffer, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 5), 0.5f);
    EXPECT_NEAR (buffer.getSample (1, 5), -0.5f, 1e-6f);  // -Y: right
    EXPECT_NEAR (buffer.getSample (3, 5), 0.0f, 1e-6f);
}

TEST_F (ProcessorAudio, SettledGainMultipliesByExactlyTheTarget)
{
    configure (1);
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.7f);  // -20 dB
    settle();

    juce::AudioBuffer<float> buffer (4, 64);
    process (buffer, 0.5f, 0.0f);
    EXPECT_EQ (processor.getCurrentGain(), processor.getTargetGain());
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f * processor.getTargetGain());
}

TEST_F (ProcessorAudio, GainGlidesThroughTheBlockAndSettlesExactly)
{
    configure (1, 256);
    settle();

    processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.0f);
    const float target = processor.getTargetGain();

    juce::AudioBuffer<float> buffer (4, 256);
    process (buffer, 1.0f, 0.0f);

    // Sample i carries the gain after i + 1 steps of the 0.5 % glide, in the same arithmetic.
    float gain = 1.0f;
    for (int i = 0; i < 256; ++i)
    {
        gain = (float) ((double) gain * 0.995 + (double) target * 0.005);
        ASSERT_EQ (buffer.getSample (0, i), 0.5f * 2.0f * gain) << i;
    }

    // The glide keeps going until a block starts within 1e-6, then lands exactly.
    int blocks = 0;
    while (std::abs (processor.getCurrentGain() - target) > 1e-6f && blocks < 100)
    {
        process (buffer, 1.0f, 0.0f);
        ++blocks;
    }

    process (buffer, 1.0f, 0.0f);
    EXPECT_EQ (processor.getCurrentGain(), target);
    EXPECT_EQ (buffer.getSample (0, 100), 1.0f * target);
}

TEST_F (ProcessorAudio, MetersTrackPeaksAndFallWithSilence)
{
    configure (1);
    juce::AudioBuffer<float> buffer (4, 512);

    for (int block = 0; block < 200; ++block)
        process (buffer, 1.0f, 0.0f);

    EXPECT_NEAR (processor.inputLevels[0].load(), zeroDbMeter, 1e-5f);

    for (int block = 0; block < 200; ++block)
        process (buffer, 3.2f, 0.0f);  // above +10 dB

    EXPECT_NEAR (processor.inputLevels[0].load(), 1.0f, 1e-5f);
    ASSERT_GT (processor.inputLevels[0].load(), 0.99f);

    for (int block = 0; block < 22; ++block)
        process (buffer, 0.0f, 0.0f);

    EXPECT_LT (processor.inputLevels[0].load(), 0.1f);
    EXPECT_GT (processor.inputLevels[0].load(), 0.08f);

    // An empty block moves each meter 10 % of the way towards 0.
    const float before = processor.outputLevels[2].load();
    juce::AudioBuffer<float> empty (4, 0);
    processor.processBlock (empty, midi);
    EXPECT_NEAR (processor.outputLevels[2].load(), before * 0.9f, 1e-6f);
}

TEST_F (ProcessorAudio, NanInputNeverSticksInTheMeters)
{
    configure (1);
    juce::AudioBuffer<float> buffer (4, 512);

    process (buffer, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    process (buffer, std::numeric_limits<float>::infinity(), 0.0f);

    for (int block = 0; block < 100; ++block)
        process (buffer, 0.0f, 0.0f);

    for (auto& level : processor.inputLevels)
        EXPECT_LT (level.load(), 0.01f);

    for (auto& level : processor.outputLevels)
        EXPECT_TRUE (std::isfinite (level.load()));
}

TEST_F (ProcessorAudio, LongBlocksStopAt8192Samples)
{
    configure (1, 10000);
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.7f);  // -20 dB: W settles at 0.1
    juce::AudioBuffer<float> buffer (4, 10000);
    process (buffer, 1.0f, 0.0f);

    for (int channel = 0; channel < 4; ++channel)
        for (int i = 8192; i < 10000; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), channel == 0 ? 1.0f : 0.0f);

    EXPECT_NEAR (buffer.getSample (0, 8191), 0.1f, 1e-6f);
}

TEST_F (ProcessorAudio, ExtraHostChannelsAndShortBuffersAreSafe)
{
    configure (2);
    juce::AudioBuffer<float> wide (6, 128);
    process (wide, 0.5f, 0.5f);
    EXPECT_TRUE (std::isfinite (wide.getSample (3, 127)));

    juce::AudioBuffer<float> narrow (2, 128);
    process (narrow, 0.5f, 0.5f);  // cannot carry B-format: silence
    EXPECT_EQ (narrow.getMagnitude (0, 128), 0.0f);
}

TEST_F (ProcessorAudio, BypassPassesInputsAndSilencesTheRest)
{
    for (int numInputs : { 1, 2 })
    {
        configure (numInputs);
        juce::AudioBuffer<float> buffer (4, 32);

        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 32; ++i)
                buffer.setSample (channel, i, 0.25f * (float) (channel + 1));

        const float levelBefore = processor.outputLevels[0].load();
        processor.processBlockBypassed (buffer, midi);

        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ (buffer.getSample (channel, 31), channel < numInputs ? 0.25f * (float) (channel + 1) : 0.0f)
                << numInputs << " inputs, channel " << channel;

        EXPECT_EQ (processor.outputLevels[0].load(), levelBefore);
    }
}

TEST_F (ProcessorAudio, AudioPathNeverAllocates)
{
    configure (2);
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.clear();

    allocationsSeen = 0;
    watchingAllocations = true;

    for (int block = 0; block < 50; ++block)
    {
        processor.setParameter (block % 5, 0.3f + 0.01f * (float) block);
        processor.processBlock (buffer, midi);
        processor.processBlockBypassed (buffer, midi);
    }

    watchingAllocations = false;
    EXPECT_EQ (allocationsSeen.load(), 0);
}

TEST_F (ProcessorAudio, OnlyMonoOrStereoInWithFourOutIsSupported)
{
    auto layoutOf = [] (int ins, int outs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (ins));
        layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (outs));
        return layout;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutOf (1, 4)));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutOf (2, 4)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (2, 2)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (4, 4)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (1, 6)));
}
