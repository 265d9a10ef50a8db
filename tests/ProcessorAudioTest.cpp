// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "processor/QuellmarAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

// Counts heap allocations made while a test has asked to watch, to prove that the audio
// path never allocates.
namespace
{
// Atomic because the operator new below serves the whole test program, whichever thread calls it.
std::atomic<bool> watchingAllocations { false };
std::atomic<int> allocationsSeen { 0 };
} // namespace

// Replaces the global operator for the whole program. The standard array and nothrow forms end up
// here too, but memory taken straight from malloc is not counted, nor are the over-aligned forms.
void* operator new (std::size_t size)
{
    if (watchingAllocations.load())
        allocationsSeen.fetch_add (1);

    // malloc may answer a request for 0 bytes with null, while operator new must give a real
    // pointer, so 0 becomes 1.
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

// Both forms of delete must go to free, since the memory above comes from malloc.
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }

namespace
{
// The meters spread -60 to +10 dB over 0 to 1, so 0 dB lies 60 of the 70 dB up, at about 0.857.
constexpr float zeroDbMeter = 60.0f / 70.0f;

/** The audio path written the plain way, sample by sample, with its own glides and meters. It
    takes only the targets from the processor, as they stand before each block. */
struct PlainAudioPath
{
    float encoderGains[2][4] {}; // both encoders fade in from silence
    // Starts at unity, unlike the encoder gains, so a fresh processor fades in through its
    // encoders alone.
    float outputGain = 1.0f;
    float inputLevels[2] {}, outputLevels[4] {};

    // Works in double and rounds to float once at the end. The comparisons are to the bit, so the
    // same sum done in float would break them. From 1 towards 0 the first step gives 0.995.
    static float glide (float g, float t) { return (float) ((double) g * 0.995 + (double) t * 0.005); }

    static void meter (float& value, float peak)
    {
        // A peak of zero has no logarithm and keeps this floor, which maps to a meter target of 0.
        float decibels = -60.0f;
        if (peak > 0.0f)
            decibels = std::clamp (20.0f * std::log10 (peak), -60.0f, 10.0f);
        // Moves a tenth of the way to the new reading on every call. A peak of 1 is 0 dB and reads
        // 0.857, so a meter at 0 rises to about 0.086 after one block and comes close only after
        // many.
        value = (float) (0.1 * ((double) ((decibels - 10.0f) / 70.0f) + 1.0) + 0.9 * (double) value);
    }

    // Renders in place: channels 0 and 1 bring the input and leave as the first two outputs. With
    // one input both encoders are fed from channel 0.
    void process (const QuellmarAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int numInputs)
    {
        float targets[2][4];
        for (int k = 0; k < 4; ++k)
        {
            targets[0][k] = processor.getFirstEncoder().getTargetOfOutput (k);
            targets[1][k] = processor.getSecondEncoder().getTargetOfOutput (k);
        }
        const float gainTarget = processor.getTargetGain();

        // Blocks past 8192 samples are the same audio in blocks of 8192 and the rest.
        const int total = buffer.getNumSamples();
        // The test for start == 0 lets an empty buffer through once, with n = 0, so its meters
        // still take their step. 20000 samples run as 8192, 8192 and 3616.
        for (int start = 0; start == 0 || start < total; start += 8192)
        {
            const int n = std::min (8192, total - start);
            // The inputs are copied because the loop below writes its outputs over the same
            // channels.
            const std::vector<float> x1 (buffer.getReadPointer (0, start), buffer.getReadPointer (0, start) + n);
            const std::vector<float> x2 (buffer.getReadPointer (numInputs == 1 ? 0 : 1, start), buffer.getReadPointer (numInputs == 1 ? 0 : 1, start) + n);
            float inputPeaks[2] {}, outputPeaks[4] {};

            // Decided once for each block: a gain within 1e-6 of its target is set to it and stays
            // flat, otherwise it glides through the whole block even if it comes that close on the
            // way.
            const bool gainGlides = std::abs (outputGain - gainTarget) > 1e-6f;
            if (!gainGlides)
                outputGain = gainTarget;

            for (int i = 0; i < n; ++i)
            {
                // The order of the arguments matters: std::max returns its first one when the
                // second is NaN, so a NaN sample leaves the peak as it was.
                inputPeaks[0] = std::max (inputPeaks[0], std::abs (x1[(size_t) i]));
                inputPeaks[1] = std::max (inputPeaks[1], std::abs (x2[(size_t) i]));

                for (int e = 0; e < 2; ++e)
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        float& g = encoderGains[e][k];
                        const float next = glide (g, targets[e][k]);
                        // The encoder gains are tested at every sample, not once for each block. A
                        // gain takes its target when it is within 1e-5, or when the step is too
                        // small to change the float, where it would otherwise stall for good.
                        g = std::abs (g - targets[e][k]) > 1e-5f && next != g ? next : targets[e][k];
                    }
                }

                if (gainGlides)
                {
                    const float next = glide (outputGain, gainTarget);
                    // Within a block only a stalled step lands the output gain on its target; the
                    // 1e-6 test waits for the next block.
                    outputGain = next == outputGain ? gainTarget : next;
                }

                for (int k = 0; k < 4; ++k)
                {
                    // The gains have already taken this sample's step, so the first sample of a
                    // block carries one step of the glide. Both encoders are summed before the
                    // output gain is applied, and another order could round differently.
                    const float sum = encoderGains[0][k] * x1[(size_t) i] + encoderGains[1][k] * x2[(size_t) i];
                    const float sample = sum * outputGain;
                    buffer.setSample (k, start + i, sample);
                    outputPeaks[k] = std::max (outputPeaks[k], std::abs (sample));
                }
            }

            // One meter step for each piece of up to 8192 samples, so a block of 20000 moves the
            // meters three times.
            for (int c = 0; c < 2; ++c)
                meter (inputLevels[c], inputPeaks[c]);
            for (int k = 0; k < 4; ++k)
                meter (outputLevels[k], outputPeaks[k]);
        }

        // Channels from 4 up to the processor's output count (none with our layouts) are cleared.
        for (int channel = 4; channel < std::min (processor.getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
            buffer.clear (channel, 0, total);
    }
};

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The sizes come first because memcmp reads as many samples from b as a has.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Compares bytes, not values: 0 and -0 count as different, and a NaN equals another with the
    // same bits.
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Noise goes into the first channels only and the rest are left at zero. The buffer must have at
// least that many channels. The caller's generator moves on, so successive blocks differ while a
// fixed seed repeats the run.
void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& random, int channels)
{
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    buffer.clear();
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, uniform (random));
}

class ProcessorAudio : public ::testing::Test
{
protected:
    // Sets mono or stereo in and first-order ambisonics, four channels, out.
    void configure (int numInputs, int blockSize = 512)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
        layout.outputBuses.add (juce::AudioChannelSet::ambisonic (1));
        // A failed ASSERT leaves only this function, and the test that called it goes on.
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    }

    /** Runs blocks of a constant input until every gain has settled. */
    void settle (float left = 1.0f, float right = 1.0f)
    {
        // Three blocks make 12288 samples. A gap of 1 shrinks to 1e-6 in about 2760 steps, so the
        // first block does the gliding and the later ones start close enough to land on the
        // target.
        juce::AudioBuffer<float> buffer (4, 4096);
        for (int round = 0; round < 3; ++round)
            process (buffer, left, right);
    }

    // Fills channels 0 and 1 whatever the layout, so the buffer needs at least two channels. With
    // mono input the right value lies in a channel that is only an output.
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

    // Declared before the processor so that JUCE is started first and, as members are destroyed in
    // reverse, shut down last.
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
    // The 123 would show at once in the outputs or the second meter if channel 1 were read as
    // input.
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
    // With one channel silent only one encoder contributes, so W is 0.5 where equal inputs of 1
    // would give 1.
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
    // Exact equality holds because the two encoder gains of 0.5 add up to 1 without rounding,
    // which leaves one multiplication by the target.
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f * processor.getTargetGain());
}

TEST_F (ProcessorAudio, GainGlidesThroughTheBlockAndSettlesExactly)
{
    configure (1, 256);
    // Settles first so that the glide below starts from exactly 1 and the encoder gains stay still
    // while it runs.
    settle();

    // Setting 0 is the bottom of the scale, -90 dB. The target is read after the change, since
    // that is the value the next block glides to.
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.0f);
    const float target = processor.getTargetGain();

    juce::AudioBuffer<float> buffer (4, 256);
    process (buffer, 1.0f, 0.0f);

    // Sample i carries the gain after i + 1 steps of the 0.5 % glide, in the same arithmetic.
    float gain = 1.0f;
    for (int i = 0; i < 256; ++i)
    {
        gain = (float) ((double) gain * 0.995 + (double) target * 0.005);
        // 0.5 * 2 stands for the two encoders, each passing half of an input of 1.
        ASSERT_EQ (buffer.getSample (0, i), 0.5f * 2.0f * gain) << i;
    }

    // The glide keeps going until a block starts within 1e-6, then lands exactly.
    int blocks = 0;
    // The limit of 100 blocks ends the loop if the gain never arrives. About 11 blocks of 256
    // samples are expected.
    while (std::abs (processor.getCurrentGain() - target) > 1e-6f && blocks < 100)
    {
        process (buffer, 1.0f, 0.0f);
        ++blocks;
    }

    // One more block is needed because the gain is set to its target when a block starts, not when
    // the gap closes.
    process (buffer, 1.0f, 0.0f);
    EXPECT_EQ (processor.getCurrentGain(), target);
    EXPECT_EQ (buffer.getSample (0, 100), 1.0f * target);
}

TEST_F (ProcessorAudio, MetersTrackPeaksAndFallWithSilence)
{
    configure (1);
    juce::AudioBuffer<float> buffer (4, 512);

    // After 200 blocks 0.9 to the power of 200 of the starting gap is left, far below the
    // tolerance.
    for (int block = 0; block < 200; ++block)
        process (buffer, 1.0f, 0.0f);

    EXPECT_NEAR (processor.inputLevels[0].load(), zeroDbMeter, 1e-5f);

    // 3.2 is about +10.1 dB, which is held at the top of the scale, so the meter settles at 1.
    for (int block = 0; block < 200; ++block)
        process (buffer, 3.2f, 0.0f);  // above +10 dB

    EXPECT_NEAR (processor.inputLevels[0].load(), 1.0f, 1e-5f);
    // The fall below is reckoned from a full meter, so the test stops here if it did not get
    // there.
    ASSERT_GT (processor.inputLevels[0].load(), 0.99f);

    // Silence pulls the meter towards 0 by a tenth for each block: 0.9 to the power of 22 is about
    // 0.098, between the two bounds.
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

    // A NaN that entered a meter would survive every later step, as 0.9 times NaN is still NaN. A
    // finite level has fallen to under 0.0001 after 100 silent blocks.
    for (int block = 0; block < 100; ++block)
        process (buffer, 0.0f, 0.0f);

    for (auto& level : processor.inputLevels)
        EXPECT_LT (level.load(), 0.01f);

    for (auto& level : processor.outputLevels)
        EXPECT_TRUE (std::isfinite (level.load()));
}

TEST_F (ProcessorAudio, MatchesThePlainAlgorithmBlockByBlock)
{
    // Parameters, output convention and attenuation changed at random between blocks of random
    // sizes (a few past 8192 samples, a few empty), on mono and stereo tracks with extra host
    // channels: every sample, every meter and the output gain equal the plain algorithm's.
    for (int numInputs : { 1, 2 })
    {
        // A new processor for each layout, so that its gains and meters start where those of the
        // plain path do.
        QuellmarAudioProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
        layout.outputBuses.add (juce::AudioChannelSet::ambisonic (1));
        ASSERT_TRUE (p.setBusesLayout (layout));

        PlainAudioPath plain;
        // Seeded with the input count: each layout has its own sequence, the same on every run.
        std::mt19937 random ((unsigned) numInputs);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
        std::uniform_int_distribution<int> blockSizes (0, 1100);

        for (int block = 0; block < 250; ++block)
        {
            // Two blocks in three change a parameter, taking the five in turn, and the third
            // leaves the glides to run on. Blocks 9, 19 and so on put the gain at 0 dB.
            if (block % 3 != 2)
                p.setParameter (block % 5, block % 10 == 9 ? 0.9f : uniform (random)); // Gain 0.9 is unity
            if (block % 17 == 4)
                p.setIdxOutputConfig (block % 2);
            if (block % 13 == 6)
                p.setIdxDistAttenuationFactor (block % 6);

            const int n = block % 41 == 20 ? 20000 : blockSizes (random);
            juce::AudioBuffer<float> buffer (block % 2 == 0 ? 6 : 4, n);
            // Noise in all channels shows up an output that was not overwritten, and in the
            // buffers of six it shows whether channels 4 and 5 are left alone, as the plain path
            // leaves them.
            fillNoise (buffer, random, buffer.getNumChannels());
            juce::AudioBuffer<float> expected (buffer);

            // The plain path goes first, while the processor still has the targets for this block
            // and before it has rendered it.
            plain.process (p, expected, p.getTotalNumInputChannels());
            p.processBlock (buffer, midi);

            // Stops at the first difference, since the gains carry over and every later block
            // could differ because of it.
            ASSERT_TRUE (sameBits (buffer, expected)) << numInputs << " inputs, block " << block << " of " << n;
            ASSERT_EQ (p.getCurrentGain(), plain.outputGain) << block;
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (p.inputLevels[c].load(), plain.inputLevels[c]) << block;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (p.outputLevels[k].load(), plain.outputLevels[k]) << block;
        }
    }
}

TEST_F (ProcessorAudio, DenormalsNeverReachTheOutputsOrTheStateAndNormalInputIsUnchanged)
{
    const auto isDenormal = [] (float value) { return std::fpclassify (value) == FP_SUBNORMAL; };

    // Quiet but normal input renders to the bit as the plain algorithm, which runs here without
    // flush-to-zero: the processor's own mode changes nothing for normal numbers.
    for (const float peak : { 1.0f, 1.0e-30f })
    {
        QuellmarAudioProcessor p;
        PlainAudioPath plain;
        std::mt19937 random (3);

        for (int block = 0; block < 8; ++block)
        {
            // Swings between 0 and -60 dB so that the output gain is gliding in every block.
            p.setParameter (QuellmarAudioProcessor::gainIndex, block % 2 == 0 ? 0.9f : 0.3f);
            juce::AudioBuffer<float> buffer (4, 1000);
            fillNoise (buffer, random, 2);
            buffer.applyGain (peak);
            juce::AudioBuffer<float> expected (buffer);

            plain.process (p, expected, p.getTotalNumInputChannels());
            p.processBlock (buffer, midi);
            ASSERT_TRUE (sameBits (buffer, expected)) << "peak " << peak << ", block " << block;
        }
    }

    // Input below the smallest normal float: no denormal in any output, gain or meter.
    configure (2);
    std::mt19937 random (5);

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (4, 4096);
        fillNoise (buffer, random, 2);
        // The smallest normal float is about 1.2e-38, so every sample that is not zero becomes
        // denormal here.
        buffer.applyGain (1.0e-39f);
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_FALSE (isDenormal (buffer.getSample (channel, i))) << "channel " << channel << ", sample " << i;

        for (int k = 0; k < 4; ++k)
        {
            // The encoder gains start from silence and glide during these blocks, so they are
            // looked at after each one.
            EXPECT_FALSE (isDenormal (processor.getFirstEncoder().getCurrentGain (k)));
            EXPECT_FALSE (isDenormal (processor.getSecondEncoder().getCurrentGain (k)));
        }
    }

    // Meters falling through silence pass through the denormal range after about 830 blocks.
    juce::AudioBuffer<float> silence (4, 1);

    for (int block = 0; block < 1000; ++block)
    {
        silence.clear();
        processor.processBlock (silence, midi);

        for (const auto& level : processor.outputLevels)
            ASSERT_FALSE (isDenormal (level.load())) << "block " << block;

        ASSERT_FALSE (isDenormal (processor.getCurrentGain()));
    }

    // The caller's floating-point mode is its own again afterwards.
    volatile float smallestNormal = FLT_MIN;
    // The volatile operand makes the multiplication happen here at run time. Half of the smallest
    // normal float is denormal, and would read as zero if flush-to-zero were still on.
    EXPECT_TRUE (isDenormal (smallestNormal * 0.5f));
}

TEST_F (ProcessorAudio, EveryGainSettingLandsExactlyOnItsTarget)
{
    // The 0.5 % glide alone stalls a few millionths short of most targets. After a move the gain
    // lands exactly, and from the next block on the plain multiply by the target runs.
    configure (1, 512);
    const float decibels[] { 10.0f, 5.0f, 3.0f, 0.0f, -1.0f, -5.0f, -10.0f, -14.0f, -20.0f, -40.0f, -60.0f, -90.0f };

    for (const float db : decibels)
    {
        SCOPED_TRACE ("Gain " + std::to_string (db) + " dB");
        // A target of 0 dB is setting 0.9 itself, so that case starts elsewhere to make sure the
        // gain has a way to go.
        const float from = db == 0.0f ? 0.5f : 0.9f; // -40 dB or 0 dB
        processor.setParameter (QuellmarAudioProcessor::gainIndex, from);
        settle();
        ASSERT_EQ (processor.getCurrentGain(), processor.getTargetGain());

        // Turns decibels into the setting: -90 dB is 0, -20 dB is 0.7 and +10 dB is 1.
        processor.setParameter (QuellmarAudioProcessor::gainIndex, (db + 90.0f) / 100.0f);
        const float target = processor.getTargetGain();
        juce::AudioBuffer<float> buffer (4, 512);

        int blocks = 0;
        // Waits for exact equality, which a stalled glide would never reach. The limit of 20
        // blocks, 10240 samples, turns that into a failure instead of an endless loop.
        while (processor.getCurrentGain() != target && blocks < 20)
        {
            process (buffer, 1.0f, 0.0f);
            ++blocks;
        }

        EXPECT_EQ (processor.getCurrentGain(), target) << "after " << blocks << " blocks";

        // Settled: W is input 1 times 0.5 from each encoder, times exactly the target.
        process (buffer, 1.0f, 0.0f);
        EXPECT_EQ (processor.getCurrentGain(), target);
        // Every sample must equal the target, which shows that no glide is still running inside
        // the block.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (0, i), target) << i;
    }
}

TEST_F (ProcessorAudio, LongBlockEqualsTheSameAudioInBlocksOf8192)
{
    // An offline render may hand over 20000 samples at once: the result, meters included, is
    // that of blocks of 8192, 8192 and 3616, and no output keeps any of the dry input.
    for (int numInputs : { 1, 2 })
    {
        QuellmarAudioProcessor whole, sliced;
        // Both get the same settings from the same starting state, so the size of the blocks is
        // the only difference.
        for (auto* p : { &whole, &sliced })
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
            layout.outputBuses.add (juce::AudioChannelSet::ambisonic (1));
            ASSERT_TRUE (p->setBusesLayout (layout));
            p->setParameter (QuellmarAudioProcessor::gainIndex, 0.7f); // -20 dB: no output equals its input
            p->setParameter (QuellmarAudioProcessor::azimuthIndex, 0.3f);
            p->setParameter (QuellmarAudioProcessor::widthIndex, 0.6f);
        }

        // Every dry sample has a magnitude of 0.5 or more; no output here reaches 0.3.
        std::mt19937 random (11);
        juce::AudioBuffer<float> dry (4, 20000);
        // All four channels get a signal, though at most two are inputs, so input left behind in
        // any output can be found.
        fillNoise (dry, random, 4);
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 20000; ++i)
                dry.setSample (channel, i, std::copysign (0.5f + 0.5f * std::abs (dry.getSample (channel, i)), dry.getSample (channel, i)));

        juce::AudioBuffer<float> buffer (dry);
        whole.processBlock (buffer, midi);

        juce::AudioBuffer<float> expected (dry);
        int start = 0;
        for (int n : { 8192, 8192, 3616 })
        {
            // The slice points into the memory of expected, offset by start, so processing it
            // writes the result straight into that buffer.
            juce::AudioBuffer<float> slice (expected.getArrayOfWritePointers(), 4, start, n);
            sliced.processBlock (slice, midi);
            start += n;
        }

        EXPECT_TRUE (sameBits (buffer, expected)) << numInputs << " inputs";
        EXPECT_EQ (whole.getCurrentGain(), sliced.getCurrentGain());
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (whole.inputLevels[c].load(), sliced.inputLevels[c].load());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (whole.outputLevels[k].load(), sliced.outputLevels[k].load());

        // Counts samples that came out equal to what went in. The magnitudes of input and output
        // do not overlap, so even one means that the sample was not overwritten.
        int dryLeft = 0;
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 20000; ++i)
                dryLeft += buffer.getSample (channel, i) == dry.getSample (channel, i) ? 1 : 0;
        EXPECT_EQ (dryLeft, 0) << numInputs << " inputs";
    }
}

TEST_F (ProcessorAudio, ExtraHostChannelsAndShortBuffersAreSafe)
{
    configure (2);
    juce::AudioBuffer<float> wide (6, 128);
    process (wide, 0.5f, 0.5f);
    EXPECT_TRUE (std::isfinite (wide.getSample (3, 127)));

    juce::AudioBuffer<float> narrow (2, 128);
    // Four outputs do not fit in two channels, so the input must not be left standing in them
    // either.
    process (narrow, 0.5f, 0.5f);  // cannot carry B-format: silence
    EXPECT_EQ (narrow.getMagnitude (0, 128), 0.0f);
}

TEST_F (ProcessorAudio, BypassPassesInputsAndSilencesTheRest)
{
    for (int numInputs : { 1, 2 })
    {
        configure (numInputs);
        juce::AudioBuffer<float> buffer (4, 32);

        // Each channel has its own value, 0.25, 0.5, 0.75 and 1, so that one passed on in the
        // wrong place is seen. With one input 0.25, 0, 0, 0 must remain.
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 32; ++i)
                buffer.setSample (channel, i, 0.25f * (float) (channel + 1));

        const float levelBefore = processor.outputLevels[0].load();
        processor.processBlockBypassed (buffer, midi);

        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ (buffer.getSample (channel, 31), channel < numInputs ? 0.25f * (float) (channel + 1) : 0.0f)
                << numInputs << " inputs, channel " << channel;

        // Bypassed blocks leave the meters where they were.
        EXPECT_EQ (processor.outputLevels[0].load(), levelBefore);
    }
}

TEST_F (ProcessorAudio, AudioPathNeverAllocates)
{
    configure (2);
    // Made before the watch begins, because the buffer itself takes heap memory.
    juce::AudioBuffer<float> buffer (4, 512);
    buffer.clear();

    allocationsSeen = 0;
    watchingAllocations = true;

    for (int block = 0; block < 50; ++block)
    {
        // The parameter is changed inside the watch, so setting one must not allocate either, and
        // the blocks run with moving gains as well as settled ones.
        processor.setParameter (block % 5, 0.3f + 0.01f * (float) block);
        processor.processBlock (buffer, midi);
        processor.processBlockBypassed (buffer, midi);
    }

    // Switched off before the check, because reporting a failure allocates.
    watchingAllocations = false;
    EXPECT_EQ (allocationsSeen.load(), 0);
}

TEST_F (ProcessorAudio, OnlyMonoOrStereoInWithFourOutIsSupported)
{
    auto layoutOf = [] (int ins, int outs)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Discrete sets carry a channel count and no speaker positions, so these answers depend on
        // the counts alone.
        layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (ins));
        layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (outs));
        return layout;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutOf (1, 4)));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layoutOf (2, 4)));
    // The refusals cover too few outputs, too many inputs and too many outputs, each with the
    // other side at a count that is accepted elsewhere or equal to the output count.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (2, 2)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (4, 4)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (1, 6)));
}
