// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The decoder's audio: which ear hears what, head rotation, block sizes, bad input, glides.

#include "MonitorTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <random>

namespace corvane::monitor::test
{
namespace
{

    constexpr double pi = 3.14159265358979323846;

    /** An impulse from a direction given in ambiX's own axes (x front, y left, z up), W = 1. */
    Signal impulseFrom (double x, double y, double z, int length)
    {
        Signal input (4, length);
        input.channels[0][0] = 1.0f;
        input.channels[1][0] = (float) y;
        input.channels[2][0] = (float) z;
        input.channels[3][0] = (float) x;
        return input;
    }

    Signal noise (int length, unsigned seed)
    {
        Signal input (4, length);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

        for (auto& channel : input.channels)
            for (auto& v : channel)
                v = uniform (random);

        return input;
    }

    /** Energy per third-octave band (500 Hz to 20 kHz, below Nyquist) of one channel. */
    std::vector<double> thirdOctaveEnergies (const std::vector<float>& signal, double rate)
    {
        constexpr int order = 14;
        constexpr int size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * size, 0.0f);
        std::copy (signal.begin(), signal.begin() + std::min ((int) signal.size(), size), data.begin());
        fft.performFrequencyOnlyForwardTransform (data.data());

        std::vector<double> energies;

        for (double centre = 500.0; centre * std::pow (2.0, 1.0 / 6.0) < rate / 2.0 && centre < 21000.0; centre *= std::pow (2.0, 1.0 / 3.0))
        {
            const int low = (int) std::ceil (centre * std::pow (2.0, -1.0 / 6.0) * size / rate);
            const int high = (int) std::floor (centre * std::pow (2.0, 1.0 / 6.0) * size / rate);
            double energy = 0.0;

            for (int k = low; k <= high; ++k)
                energy += (double) data[(size_t) k] * data[(size_t) k];

            energies.push_back (energy);
        }

        return energies;
    }

    BinauralDecoder preparedDecoder (double rate)
    {
        BinauralDecoder decoder (shippedSet());
        decoder.prepare (rate, 512);
        return decoder;
    }

    TEST (MonitorDecoder, LeftIsLeftInEveryBandFrom500Hz)
    {
        // Corvane's -90 degrees (positive to the right) is ambiX y = +1: the left.
        for (double rate : { 44100.0, 48000.0, 96000.0, 22050.0, 32000.0, 192000.0 })
        {
            for (double side : { 1.0, -1.0 })
            {
                auto decoder = preparedDecoder (rate);
                const auto out = render (decoder, impulseFrom (0.0, side, 0.0, 8192), { 512 });
                const auto left = thirdOctaveEnergies (out.channels[0], rate);
                const auto right = thirdOctaveEnergies (out.channels[1], rate);

                for (size_t band = 0; band < left.size(); ++band)
                {
                    const double nearEar = side > 0 ? left[band] : right[band];
                    const double farEar = side > 0 ? right[band] : left[band];
                    EXPECT_GT (nearEar, farEar) << rate << " Hz, source at y = " << side << ", band " << band;
                }
            }
        }
    }

    /** A unit quaternion by the documented convention: yaw about z, then pitch (up = negative about
        y), then roll about x, each about the turned axes. */
    std::array<double, 4> quaternionOf (double yaw, double pitch, double roll)
    {
        const auto axis = [] (double degrees, int which)
        {
            std::array<double, 4> q { std::cos (degrees * pi / 360.0), 0.0, 0.0, 0.0 };
            q[(size_t) which + 1] = std::sin (degrees * pi / 360.0);
            return q;
        };
        const auto multiply = [] (std::array<double, 4> a, std::array<double, 4> b)
        {
            return std::array<double, 4> { a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                                           a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                                           a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                                           a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0] };
        };
        return multiply (multiply (axis (yaw, 2), axis (-pitch, 1)), axis (roll, 0));
    }

    TEST (MonitorDecoder, TurnedHeadHearsTheSourceWhereTheHeadNowHasIt)
    {
        // Head orientation, a source's direction in the world, and where the turned head has it.
        const struct
        {
            double yaw, pitch, roll;
            std::array<double, 3> world, head;
        } cases[] = {
            { 90, 0, 0, { 1, 0, 0 }, { 0, -1, 0 } }, // turned left: the front is to the right
            { -90, 0, 0, { 1, 0, 0 }, { 0, 1, 0 } },
            { 180, 0, 0, { 0, 1, 0 }, { 0, -1, 0 } },
            { 0, 90, 0, { 0, 0, 1 }, { 1, 0, 0 } },        // looking up: what is above is in front
            { 0, 0, 90, { 0, 0, 1 }, { 0, 1, 0 } },        // right ear down: above is at the left ear
            { 90, 90, 0, { 0, 1, 0 }, { 0, 0, -1 } },      // turned left, then up: the old front is below
            { 90, 0, 90, { 1, 0, 0 }, { 0, 0, 1 } },       // turned left, then right ear down
            { 30, -20, 45, { 0.6, 0.8, 0 }, { 0, 0, 0 } }, // no hand-worked answer: quaternion only
        };

        constexpr int length = 4096;

        for (const auto& c : cases)
        {
            auto turned = preparedDecoder (48000.0);
            turned.setOrientation ((float) c.yaw, (float) c.pitch, (float) c.roll);
            turned.reset();
            const auto input = impulseFrom (c.world[0], c.world[1], c.world[2], length);
            const auto heard = render (turned, input, { 512 });
            const float tolerance = 2.0e-3f * peakOf (heard);

            auto byQuaternion = preparedDecoder (48000.0);
            const auto q = quaternionOf (c.yaw, c.pitch, c.roll);
            // Any length, and either sign, is the same orientation.
            byQuaternion.setQuaternion ((float) (-2 * q[0]), (float) (-2 * q[1]), (float) (-2 * q[2]), (float) (-2 * q[3]));
            byQuaternion.reset();
            EXPECT_LT (maxDifference (render (byQuaternion, input, { 512 }), heard), tolerance) << c.yaw << " " << c.pitch << " " << c.roll;

            if (c.head == std::array<double, 3> { 0, 0, 0 })
                continue;

            auto still = preparedDecoder (48000.0);
            const auto expected = render (still, impulseFrom (c.head[0], c.head[1], c.head[2], length), { 512 });
            EXPECT_LT (maxDifference (heard, expected), tolerance) << c.yaw << " " << c.pitch << " " << c.roll;
        }
    }

    TEST (MonitorDecoder, FuMaInputDecodesAsTheSameFieldInAmbiX)
    {
        const auto ambiX = noise (3000, 3);
        Signal fuMa (4, ambiX.size());
        fuMa.channels[0] = ambiX.channels[0];
        fuMa.channels[1] = ambiX.channels[3];
        fuMa.channels[2] = ambiX.channels[1];
        fuMa.channels[3] = ambiX.channels[2];

        for (auto& v : fuMa.channels[0])
            v = (float) (v / std::sqrt (2.0));

        auto a = preparedDecoder (48000.0);
        auto f = preparedDecoder (48000.0);
        f.setConvention (InputConvention::fuMa);
        const auto expected = render (a, ambiX, { 512 });
        EXPECT_LT (maxDifference (render (f, fuMa, { 512 }), expected), 1.0e-5f * peakOf (expected));
    }

    /** left = (hW*W + hZ*Z + hX*X) + hY*Y, right = the same with Y negated, in double precision. */
    Signal directConvolution (const BinauralFilters& filters, const Signal& input)
    {
        Signal output (2, input.size());
        const int length = filters.length();

        for (int n = 0; n < input.size(); ++n)
        {
            double mid = 0.0, side = 0.0;

            for (int k = 0; k < length && k <= n; ++k)
            {
                const size_t i = (size_t) (n - k), t = (size_t) k;
                mid += (double) filters.taps[0][t] * input.channels[0][i] + (double) filters.taps[2][t] * input.channels[2][i] + (double) filters.taps[3][t] * input.channels[3][i];
                side += (double) filters.taps[1][t] * input.channels[1][i];
            }

            output.channels[0][(size_t) n] = (float) (mid + side);
            output.channels[1][(size_t) n] = (float) (mid - side);
        }

        return output;
    }

    TEST (MonitorDecoder, AnyBlockSizesGiveTheDirectConvolution)
    {
        const auto input = noise (20000, 11);
        std::mt19937 random (5);
        std::uniform_int_distribution<int> sizes (1, 3000);
        std::vector<int> randomSizes (200);

        for (auto& s : randomSizes)
            s = sizes (random);

        // Besides the usual sizes, those around the convolver's own edges: the 32-sample head
        // and partitions, the head's groups of four samples, the history's wrap every 192
        // samples, the decoder's 256-sample chunks.
        const std::vector<std::vector<int>> blockings { { 20000 }, { 1 }, { 3 }, { 5 }, { 7 }, { 31 }, { 32 }, { 33 }, { 63 }, { 64 }, { 65 }, { 127 }, { 129 }, { 191 }, { 193 }, { 255 }, { 257 }, { 511 }, { 512 }, { 4096 }, { 8192 }, { 30, 2, 1, 33 }, randomSizes };

        // Still head: against a plain convolution in double precision.
        {
            auto decoder = preparedDecoder (48000.0);
            const auto expected = directConvolution (decoder.getFilters(), input);

            for (const auto& blocks : blockings)
            {
                decoder.reset();
                EXPECT_LT (maxDifference (render (decoder, input, blocks), expected), 1.0e-5f * peakOf (expected)) << "first block " << blocks[0];
            }
        }

        // Head turning while it plays: every blocking glides alike.
        Signal reference (2, 0);

        for (const auto& blocks : blockings)
        {
            auto decoder = preparedDecoder (44100.0);
            decoder.setOrientation (120.0f, 30.0f, -10.0f);
            const auto out = render (decoder, input, blocks);

            if (reference.size() == 0)
                reference = out;
            else
                EXPECT_LT (maxDifference (out, reference), 1.0e-5f * peakOf (reference)) << "first block " << blocks[0];
        }
    }

    TEST (MonitorDecoder, NonFiniteInputLeavesNoTrace)
    {
        auto input = noise (8000, 21);
        auto cleaned = input;
        const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

        for (int i = 1000; i < 1100; ++i)
        {
            for (size_t c = 0; c < 4; ++c)
            {
                input.channels[c][(size_t) i] = bad[(size_t) (i + (int) c) % 3];
                cleaned.channels[c][(size_t) i] = 0.0f;
            }
        }

        for (auto convention : { InputConvention::ambiX, InputConvention::fuMa })
        {
            auto decoder = preparedDecoder (48000.0);
            auto reference = preparedDecoder (48000.0);
            decoder.setConvention (convention);
            reference.setConvention (convention);
            // A tracker's bad message is ignored too.
            decoder.setQuaternion (std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f);
            decoder.setOrientation (std::numeric_limits<float>::infinity(), 0.0f, 0.0f);

            const auto out = render (decoder, input, { 300 });
            const auto expected = render (reference, cleaned, { 300 });
            const int recovered = 1100 + decoder.getFilters().length();

            for (const auto& channel : out.channels)
                for (size_t i = (size_t) recovered; i < channel.size(); ++i)
                    ASSERT_TRUE (std::isfinite (channel[i])) << i;

            EXPECT_LT (maxDifference (out, expected, recovered), 1.0e-6f * peakOf (expected));
        }
    }

    /** The largest step between neighbouring samples of the left ear while a steady 500 Hz tone
        plays from the front and the head, settled at yawBefore, is turned to yawAfter at once. */
    float largestStep (float yawBefore, float yawAfter)
    {
        constexpr double rate = 48000.0;
        constexpr int length = 9600;
        Signal tone (4, length);

        for (int i = 0; i < length; ++i)
            tone.channels[0][(size_t) i] = tone.channels[3][(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 500.0 * i / rate));

        auto decoder = preparedDecoder (rate);
        decoder.setOrientation (yawBefore, 0.0f, 0.0f);
        decoder.reset();
        render (decoder, tone, { 64 });
        decoder.setOrientation (yawAfter, 0.0f, 0.0f);
        const auto out = render (decoder, tone, { 64 });

        float step = 0.0f;

        for (size_t i = 1; i < out.channels[0].size(); ++i)
            step = std::max (step, std::abs (out.channels[0][i] - out.channels[0][i - 1]));

        return step;
    }

    TEST (MonitorDecoder, SuddenHeadTurnGlidesWithoutAStep)
    {
        // While the matrix glides the ear hears a blend of the two directions, never louder than the
        // louder of them, so its steps stay within the tone's own steps before and after the turn.
        const struct
        {
            float before, after;
        } turns[] = { { 0.0f, 90.0f }, { 0.0f, 180.0f }, { 90.0f, -90.0f }, { -30.0f, -150.0f } };

        for (const auto& turn : turns)
        {
            const float steady = std::max (largestStep (turn.before, turn.before), largestStep (turn.after, turn.after));
            EXPECT_LT (largestStep (turn.before, turn.after), 1.05f * steady) << turn.before << " to " << turn.after;
        }
    }


    // Trackers send quaternions, the parameters are angles: the angles read from a quaternion set
    // the same orientation again, at the poles too (where yaw and roll turn about one axis).
    TEST (MonitorDecoder, QuaternionsReadAsAnglesSetTheSameOrientation)
    {
        struct Case
        {
            float yaw, pitch, roll;
        };

        const Case cases[] { { 0, 0, 0 }, { 90, 0, 0 }, { -135, 30, 20 }, { 170, -80, -170 }, { 30, 90, 0 }, { 30, 90, 40 }, { -60, -90, 25 }, { 180, 45, -90 } };

        for (const auto& c : cases)
        {
            HeadOrientation fromAngles, fromQuaternion;
            fromAngles.setYawPitchRoll (c.yaw, c.pitch, c.roll);

            // The quaternion of those angles, as HeadOrientation builds it.
            const double h = 3.14159265358979323846 / 360.0;
            const double cy = std::cos (c.yaw * h), sy = std::sin (c.yaw * h);
            const double cp = std::cos (-c.pitch * h), sp = std::sin (-c.pitch * h);
            const double cr = std::cos (c.roll * h), sr = std::sin (c.roll * h);
            const double w = cy * cp * cr + sy * sp * sr, x = cy * cp * sr - sy * sp * cr;
            const double y = cy * sp * cr + sy * cp * sr, z = sy * cp * cr - cy * sp * sr;

            const auto angles = HeadOrientation::toYawPitchRoll (w, x, y, z);
            EXPECT_TRUE (angles.yaw >= -180.0f && angles.yaw <= 180.0f && angles.pitch >= -90.0f && angles.pitch <= 90.0f);
            fromQuaternion.setYawPitchRoll (angles.yaw, angles.pitch, angles.roll);

            const auto expected = fromAngles.fieldRotation(), actual = fromQuaternion.fieldRotation();
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR (actual[i], expected[i], 2.0e-4f) << c.yaw << " " << c.pitch << " " << c.roll << " element " << i;
        }
    }

} // namespace
} // namespace corvane::monitor::test
