// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's output stage: bypass crossfades to the plain pair, in time with the decoded sound.

#include "MonitorTestSupport.h"

#include "monitor/HeadOrientation.h"
#include "monitor/MonitorEngine.h"
#include "monitor/RotationGlide.h"

#include <cmath>
#include <random>

namespace corvane::monitor::test
{
namespace
{

    // While fully decoded the engine keeps only the delay's worth of the plain pair: switching to
    // bypass after a long decoded stretch must still fade to exactly the pair, delayed by the
    // latency, in whatever blocks the host uses.
    TEST (MonitorEngine, BypassAfterDecodingFadesToThePlainPairInTime)
    {
        constexpr double rate = 48000.0;
        constexpr int length = 12000, switchAt = 9000;
        Signal input (4, length);
        std::mt19937 random (3);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

        for (auto& channel : input.channels)
            for (auto& v : channel)
                v = uniform (random);

        BinauralDecoder decoder (shippedSet());
        decoder.prepare (rate, 512);
        const auto decoded = render (decoder, input, { 512 });
        const int latency = decoder.getLatencySamples();
        ASSERT_GT (latency, 0);

        for (int blockSize : { 1, 5, 64, 300, 512, 4096 })
        {
            MonitorEngine engine (shippedSet());
            engine.prepare (rate, 512);
            Signal output (2, length);

            for (int start = 0; start < length;)
            {
                // The switch lands where a block starts, as hosts apply parameters.
                const int n = std::min ({ blockSize, length - start, start < switchAt ? switchAt - start : length });
                engine.setBypassed (start >= switchAt);
                const float* in[4];
                for (size_t c = 0; c < 4; ++c)
                    in[c] = input.channels[c].data() + start;
                float* out[2] { output.channels[0].data() + start, output.channels[1].data() + start };
                engine.process (in, out, n);
                start += n;
            }

            const float step = (float) (1.0 / (MonitorEngine::glideSeconds * rate));
            float worst = 0.0f;

            for (int i = switchAt; i < length; ++i)
            {
                const float mix = std::min (1.0f, (float) (i - switchAt + 1) * step);
                const auto k = (size_t) (i - latency);
                const float w = input.channels[0][k], y = input.channels[1][k];
                const float plain[2] { 0.5f * (w + y), 0.5f * (w - y) };

                for (size_t c = 0; c < 2; ++c)
                {
                    const float expected = (1.0f - mix) * decoded.channels[c][(size_t) i] + mix * plain[c];
                    worst = std::max (worst, std::abs (output.channels[c][(size_t) i] - expected));
                }
            }

            EXPECT_LT (worst, 1.0e-4f) << "blocks of " << blockSize;
        }
    }

    // A glide must end exactly on its target, or the settled path never runs: near 1 each step
    // of the one-pole glide is smaller than the float's spacing long before it is within 1e-6.
    TEST (MonitorEngine, GlidesLandExactlyOnTheirTargets)
    {
        constexpr double rate = 48000.0;
        const float silence[256] = {};
        float left[256], right[256];
        const float* in[4] { silence, silence, silence, silence };
        float* out[2] { left, right };

        for (const float decibels : { 0.0f, -0.5f, 6.0f, -18.0f })
        {
            MonitorEngine engine (shippedSet());
            engine.prepare (rate, 256);
            engine.setGainDecibels (-40.0f);

            for (int i = 0; i < 200; ++i)
                engine.process (in, out, 256);

            engine.setGainDecibels (decibels);

            for (int i = 0; i < 200; ++i) // a second: 40 time constants
                engine.process (in, out, 256);

            EXPECT_TRUE (engine.isSettled()) << decibels << " dB";
        }

        for (const float yaw : { 10.0f, 37.0f, -90.0f, 179.0f })
        {
            HeadOrientation head;
            head.setYawPitchRoll (yaw, 5.0f, 0.0f);

            RotationGlide glide;
            glide.prepare (rate);
            glide.setTarget (head.fieldRotation());
            std::vector<float> x ((size_t) rate, 0.1f), y = x, z = x;
            glide.process (x.data(), y.data(), z.data(), (int) x.size());

            EXPECT_EQ (glide.current(), head.fieldRotation()) << "yaw " << yaw;
        }
    }

    // A new filter set through the engine: the decoder's swap, and the latency the host was told
    // (and the bypass pair's delay with it) kept.
    TEST (MonitorEngine, FilterSetSwapsPassThroughWithTheLatencyKept)
    {
        constexpr double rate = 48000.0;
        constexpr int length = 8000, swapAt = 2048;
        Signal input (4, length), output (2, length);
        std::mt19937 random (5);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

        for (auto& channel : input.channels)
            for (auto& v : channel)
                v = uniform (random);

        const auto other = shippedSetWith (giveOwnRightEar);
        const auto later = shippedSetWith ([] (BinauralFilters& filters)
                                           { filters.latency += 1; });
        MonitorEngine engine (shippedSet());
        engine.prepare (rate, 512);
        const int latency = engine.getLatencySamples();

        for (int start = 0; start < length; start += 512)
        {
            if (start == swapAt)
            {
                EXPECT_FALSE (engine.setFilterSet (later));
                EXPECT_TRUE (engine.setFilterSet (other));
                EXPECT_TRUE (engine.isSwapping());
            }

            const float* in[4];
            for (size_t c = 0; c < 4; ++c)
                in[c] = input.channels[c].data() + start;
            float* out[2] { output.channels[0].data() + start, output.channels[1].data() + start };
            engine.process (in, out, std::min (512, length - start));
        }

        EXPECT_FALSE (engine.isSwapping());
        EXPECT_EQ (engine.getCompletedSwaps(), 1);
        EXPECT_EQ (engine.getLatencySamples(), latency);
        EXPECT_FALSE (engine.getFilters().isSymmetric());

        BinauralDecoder reference (other);
        reference.prepare (rate, 512);
        const auto expected = render (reference, input, { 512 });
        const int landed = swapAt + reference.getFilters().length() + (int) std::lround (BinauralDecoder::swapFadeSeconds * rate);
        EXPECT_LT (maxDifference (output, expected, landed), 1.0e-5f * peakOf (expected));
    }

} // namespace
} // namespace corvane::monitor::test
