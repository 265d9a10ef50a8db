// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The decoder's audio: which ear hears what, head rotation, block sizes, bad input, glides.

#include "MonitorTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>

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

    /** One ear: the sum over channels of each filter convolved with its channel, in double
        precision. */
    std::vector<float> earConvolution (const std::array<std::vector<float>, BinauralFilters::numChannels>& ear, const Signal& input)
    {
        std::vector<float> output ((size_t) input.size());

        for (int n = 0; n < input.size(); ++n)
        {
            double sum = 0.0;

            for (size_t c = 0; c < BinauralFilters::numChannels; ++c)
                for (int k = 0; k < (int) ear[c].size() && k <= n; ++k)
                    sum += (double) ear[c][(size_t) k] * input.channels[c][(size_t) (n - k)];

            output[(size_t) n] = (float) sum;
        }

        return output;
    }

    // Both ears' filters for a mirror-image set run the eight-filter path, and give what the four
    // do: at a file's rate and at rates derived from one.
    TEST (MonitorDecoder, EightFiltersOfAMirrorImageDecodeAsTheFour)
    {
        const auto input = noise (6000, 13);
        const auto eight = shippedSetWith (giveMirroredRightEar);

        for (double rate : { 48000.0, 32000.0, 192000.0 })
        {
            BinauralDecoder four (shippedSet()), both (eight);
            four.prepare (rate, 512);
            both.prepare (rate, 512);
            ASSERT_FALSE (both.getFilters().isSymmetric()) << rate;
            EXPECT_EQ (both.getLatencySamples(), four.getLatencySamples()) << rate;

            const auto expected = render (four, input, { 512 });
            EXPECT_LT (maxDifference (render (both, input, { 512 }), expected), 1.0e-6f * peakOf (expected)) << rate;
        }
    }

    // A set that is no mirror image: each ear hears its own four convolutions, in any blocking,
    // at a file's rate and at a rate derived from one (its right ear resampled too).
    TEST (MonitorDecoder, BothEarsFiltersGiveEachEarItsOwnConvolution)
    {
        const auto input = noise (5000, 17);
        const auto set = shippedSetWith (giveOwnRightEar);

        for (double rate : { 48000.0, 32000.0 })
        {
            BinauralDecoder decoder (set);
            decoder.prepare (rate, 512);
            const auto filters = decoder.getFilters();
            ASSERT_FALSE (filters.isSymmetric()) << rate;

            Signal expected (2, input.size());
            expected.channels[0] = earConvolution (filters.taps, input);
            expected.channels[1] = earConvolution (filters.right, input);

            // Far from the mirror image's right ear: the test would not tell them apart otherwise.
            auto mirrored = filters;
            giveMirroredRightEar (mirrored);
            const auto mirroredRight = earConvolution (mirrored.right, input);
            float apart = 0.0f;

            for (size_t i = 0; i < mirroredRight.size(); ++i)
                apart = std::max (apart, std::abs (mirroredRight[i] - expected.channels[1][i]));

            EXPECT_GT (apart, 0.1f * peakOf (expected)) << rate;

            for (const std::vector<int>& blocks : { std::vector<int> { 1 }, { 17 }, { 256 }, { 1024 }, { 30, 2, 1, 33, 700 } })
            {
                decoder.reset();
                EXPECT_LT (maxDifference (render (decoder, input, blocks), expected), 1.0e-5f * peakOf (expected)) << rate << " Hz, first block " << blocks[0];
            }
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

    // Swapping the filter set while noise plays through. A is the shipped set, B one with a right
    // ear of its own (the eight-filter path), C the shipped set at a lower level: all three have
    // the same latency and length at 48 kHz.
    class MonitorDecoderSwap : public ::testing::Test
    {
    protected:
        static constexpr double rate = 48000.0;

        struct Request
        {
            int at;
            const BinauralFilterSet* set;
        };

        /** The input in blocks of the sizes given (repeated), cut where a request falls: each
            set is asked for on its sample, between two blocks, as a host's other thread might. */
        static Signal renderWithRequests (BinauralDecoder& decoder, const Signal& input, const std::vector<int>& blockSizes, const std::vector<Request>& requests)
        {
            Signal output (2, input.size());
            size_t next = 0, nextRequest = 0;

            for (int start = 0; start < input.size();)
            {
                for (; nextRequest < requests.size() && requests[nextRequest].at == start; ++nextRequest)
                    EXPECT_TRUE (decoder.setFilterSet (*requests[nextRequest].set));

                const int untilRequest = nextRequest < requests.size() ? requests[nextRequest].at - start : input.size();
                const int n = std::min ({ blockSizes[next++ % blockSizes.size()], input.size() - start, untilRequest });
                const float* in[4];
                float* out[2] { output.channels[0].data() + start, output.channels[1].data() + start };

                for (size_t c = 0; c < 4; ++c)
                    in[c] = input.channels[c].data() + start;

                decoder.process (in, out, n);
                start += n;
            }

            return output;
        }

        /** The set's own render of the whole input, as if it had played from the start. */
        static Signal renderOf (const BinauralFilterSet& set, const Signal& input)
        {
            BinauralDecoder decoder (set);
            decoder.prepare (rate, 512);
            return render (decoder, input, { 512 });
        }

        /** What should be heard: renders[0], then from each fade start a linear fade over
            fadeLength to the next render. */
        static Signal crossfaded (const std::vector<const Signal*>& renders, const std::vector<int>& fadeStarts)
        {
            Signal out = *renders[0];

            for (size_t k = 0; k < fadeStarts.size(); ++k)
            {
                for (size_t c = 0; c < 2; ++c)
                {
                    for (int t = fadeStarts[k]; t < out.size(); ++t)
                    {
                        const float gain = std::min (1.0f, (float) (t - fadeStarts[k] + 1) / (float) fadeLength);
                        out.channels[c][(size_t) t] = (1.0f - gain) * renders[k]->channels[c][(size_t) t] + gain * renders[k + 1]->channels[c][(size_t) t];
                    }
                }
            }

            return out;
        }

        static float largestJump (const Signal& signal, int from, int to)
        {
            float jump = 0.0f;

            for (const auto& channel : signal.channels)
                for (int t = std::max (1, from); t < to; ++t)
                    jump = std::max (jump, std::abs (channel[(size_t) t] - channel[(size_t) t - 1]));

            return jump;
        }

        static float worstIn (const Signal& a, const Signal& b, int from, int to)
        {
            float worst = 0.0f;

            for (size_t c = 0; c < 2; ++c)
                for (int t = from; t < to; ++t)
                    worst = std::max (worst, std::abs (a.channels[c][(size_t) t] - b.channels[c][(size_t) t]));

            return worst;
        }

        static std::vector<std::vector<int>> blockings()
        {
            std::mt19937 random (23);
            std::uniform_int_distribution<int> sizes (1, 1500);
            std::vector<int> randomSizes (100);

            for (auto& size : randomSizes)
                size = sizes (random);

            return { { 1 }, { 17 }, { 256 }, { 1024 }, { 4096 }, randomSizes };
        }

        static inline const int fadeLength = (int) std::lround (BinauralDecoder::swapFadeSeconds * rate);

        const BinauralFilterSet a = shippedSet();
        const BinauralFilterSet b = shippedSetWith (giveOwnRightEar);
        const BinauralFilterSet c = shippedSetWith ([] (BinauralFilters& filters)
                                                    {
                                                        for (auto& channel : filters.taps)
                                                            for (auto& tap : channel)
                                                                tap *= 0.5f; });
        const int length = a.forRate (rate).length();
    };

    TEST_F (MonitorDecoderSwap, FadesFromTheOldSetsRenderToTheNewOnesInAnyBlocks)
    {
        const auto input = noise (9000, 29);
        const auto renderA = renderOf (a, input), renderB = renderOf (b, input);
        constexpr int swapAt = 3001;
        const int fadeStart = swapAt + length, fadeEnd = fadeStart + fadeLength;
        const auto expected = crossfaded ({ &renderA, &renderB }, { fadeStart });
        const float tolerance = 1.0e-5f * peakOf (expected);
        // No click: a step between neighbouring samples no larger than either render's own.
        const float steady = std::max (largestJump (renderA, swapAt, input.size()), largestJump (renderB, swapAt, input.size()));

        for (const auto& blocks : blockings())
        {
            BinauralDecoder decoder (a);
            decoder.prepare (rate, 512);
            const int latency = decoder.getLatencySamples();
            const auto out = renderWithRequests (decoder, input, blocks, { { swapAt, &b } });

            EXPECT_LT (worstIn (out, renderA, 0, fadeStart), tolerance) << "before the fade, first block " << blocks[0];
            EXPECT_LT (worstIn (out, expected, fadeStart, fadeEnd), tolerance) << "in the fade, first block " << blocks[0];
            EXPECT_LT (worstIn (out, renderB, fadeEnd, input.size()), tolerance) << "after the fade, first block " << blocks[0];
            EXPECT_LE (largestJump (out, swapAt, input.size()), 1.01f * steady) << "first block " << blocks[0];
            EXPECT_EQ (decoder.getLatencySamples(), latency);
            EXPECT_FALSE (decoder.isSwapping());
            EXPECT_EQ (decoder.getCompletedSwaps(), 1);
            EXPECT_FALSE (decoder.getFilters().isSymmetric());
        }
    }

    // A set asked for while another is on its way: the latest wins, and what is heard never
    // changes course in the middle of a fade.
    TEST_F (MonitorDecoderSwap, SwapsDuringASwapEndOnTheLatestSet)
    {
        const auto input = noise (12000, 31);
        const auto renderA = renderOf (a, input), renderB = renderOf (b, input), renderC = renderOf (c, input);
        constexpr int first = 2000;

        const struct
        {
            const char* name;
            std::vector<Request> requests;
            std::vector<const Signal*> heard;
            std::vector<int> fadeStarts;
            int completed;
        } cases[] = {
            { "before the first is taken", { { first, &b }, { first, &c } }, { &renderA, &renderC }, { first + length }, 1 },
            // B is dropped while it fills its history; C fills its own from where it was asked for.
            { "while the first fills its history", { { first, &b }, { first + length / 2, &c } }, { &renderA, &renderC }, { first + length / 2 + length }, 1 },
            // B fades in to the end; C starts on the sample after.
            { "while the first fades in", { { first, &b }, { first + length + 100, &c } }, { &renderA, &renderB, &renderC }, { first + length, first + length + fadeLength + length }, 2 },
            { "back to the playing set", { { first, &b }, { first + 10, &a } }, { &renderA, &renderA }, { first + 10 + length }, 1 },
        };

        for (const auto& swap : cases)
        {
            const auto expected = crossfaded (swap.heard, swap.fadeStarts);

            for (const auto& blocks : blockings())
            {
                BinauralDecoder decoder (a);
                decoder.prepare (rate, 512);
                const auto out = renderWithRequests (decoder, input, blocks, swap.requests);
                EXPECT_LT (maxDifference (out, expected), 1.0e-5f * peakOf (expected)) << swap.name << ", first block " << blocks[0];
                EXPECT_EQ (decoder.getCompletedSwaps(), swap.completed) << swap.name;
                EXPECT_FALSE (decoder.isSwapping()) << swap.name;
            }
        }
    }

    // reset (hosts call it when playback stops, LV2 hosts on the audio thread) lands a swap at
    // once, the latest set if another waits behind it: after it that set plays as if from the
    // start.
    TEST_F (MonitorDecoderSwap, ResetLandsASwapAtOnce)
    {
        const auto input = noise (4000, 37);
        const auto renderB = renderOf (b, input), renderC = renderOf (c, input);

        for (bool anotherWaiting : { false, true })
        {
            for (int fedBeforeReset : { 0, 100, 1000 })
            {
                BinauralDecoder decoder (a);
                decoder.prepare (rate, 512);
                ASSERT_TRUE (decoder.setFilterSet (b));
                EXPECT_TRUE (decoder.isSwapping());
                render (decoder, noise (fedBeforeReset, 41), { 64 });

                if (anotherWaiting)
                    ASSERT_TRUE (decoder.setFilterSet (c));

                decoder.reset();
                EXPECT_FALSE (decoder.isSwapping()) << fedBeforeReset;
                EXPECT_EQ (decoder.getCompletedSwaps(), 1) << fedBeforeReset;
                const auto& expected = anotherWaiting ? renderC : renderB;
                EXPECT_LT (maxDifference (render (decoder, input, { 300 }), expected), 1.0e-5f * peakOf (expected)) << fedBeforeReset << (anotherWaiting ? ", another waiting" : "");
            }
        }
    }

    // What the host was told stays true: a set with another latency is refused and the playing
    // one plays on. A set given before prepare, or taken since, is the one any later prepare
    // uses, at that rate.
    TEST_F (MonitorDecoderSwap, TheLatencyStaysAndPrepareUsesTheLatestSet)
    {
        const auto input = noise (3000, 43);
        const auto renderA = renderOf (a, input);
        const auto later = shippedSetWith ([] (BinauralFilters& filters)
                                           { filters.latency += 1; });

        BinauralDecoder decoder (a);
        decoder.prepare (rate, 512);
        const int latency = decoder.getLatencySamples();
        std::string why;

        EXPECT_FALSE (decoder.setFilterSet (later, &why));
        EXPECT_NE (why.find ("latency"), std::string::npos) << why;
        EXPECT_FALSE (decoder.setFilterSet (BinauralFilterSet {}, &why));
        EXPECT_NE (why.find ("no filters"), std::string::npos) << why;
        EXPECT_FALSE (decoder.isSwapping());
        EXPECT_EQ (decoder.getLatencySamples(), latency);
        EXPECT_LT (maxDifference (render (decoder, input, { 128 }), renderA), 1.0e-5f * peakOf (renderA));

        // Taken, then prepared at another rate: the new set's filters for it.
        ASSERT_TRUE (decoder.setFilterSet (b));
        decoder.prepare (44100.0, 512);
        EXPECT_EQ (decoder.getFilters().right, b.forRate (44100.0).right);
        EXPECT_FALSE (decoder.isSwapping());

        // Given before prepare: taken whatever its latency, used by prepare.
        BinauralDecoder unprepared (a);
        EXPECT_TRUE (unprepared.setFilterSet (later));
        unprepared.prepare (rate, 512);
        EXPECT_EQ (unprepared.getLatencySamples(), latency + 1);
    }

    // Sets asked for from several threads while the audio thread plays: nothing races (the
    // sanitizer stage runs this under ThreadSanitizer), and once the last has landed the output
    // is that set's own render.
    TEST_F (MonitorDecoderSwap, SwapsFromOtherThreadsWhileAudioRuns)
    {
        // Noise as a function of the sample's index, so that a reference can start anywhere.
        auto sample = [] (long index, int channel)
        {
            uint32_t x = (uint32_t) (index * 4 + channel) * 2654435761u;
            x ^= x >> 15;
            x *= 2246822519u;
            x ^= x >> 13;
            return (float) (x & 0xffff) / 65536.0f - 0.5f;
        };

        BinauralDecoder decoder (a);
        decoder.prepare (rate, 512);
        std::atomic<bool> lastAskedFor { false };
        constexpr int blockSize = 256, checked = 4096;
        long landedAt = -1;
        Signal tail (2, checked);

        std::thread audio ([&]
                           {
            Signal block (4, blockSize), out (2, blockSize);
            long position = 0;

            // Until the last set has been asked for and has landed, then as much again as is
            // checked. Once asked for it lands within its length and the fade: a second is ample.
            long askedAt = -1;

            for (int written = 0; written < checked; position += blockSize)
            {
                if (askedAt >= 0 && landedAt < 0 && position > askedAt + (long) rate)
                {
                    ADD_FAILURE() << "the last set never landed";
                    return;
                }

                for (size_t c = 0; c < 4; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        block.channels[c][(size_t) i] = sample (position + i, (int) c);

                const float* in[4] { block.channels[0].data(), block.channels[1].data(), block.channels[2].data(), block.channels[3].data() };
                float* outs[2] { out.channels[0].data(), out.channels[1].data() };
                decoder.process (in, outs, blockSize);

                if (landedAt >= 0)
                {
                    for (size_t c = 0; c < 2; ++c)
                        std::copy (out.channels[c].begin(), out.channels[c].end(), tail.channels[c].begin() + written);

                    written += blockSize;
                }
                else if (askedAt >= 0 && !decoder.isSwapping())
                {
                    landedAt = position + blockSize;
                }
                else if (askedAt < 0 && lastAskedFor.load (std::memory_order_acquire))
                {
                    askedAt = position + blockSize;
                }
            } });

        std::vector<std::thread> askers;

        for (int t = 0; t < 3; ++t)
        {
            askers.emplace_back ([&, t]
                                 {
                for (int i = 0; i < 20; ++i)
                {
                    EXPECT_TRUE (decoder.setFilterSet ((i + t) % 2 == 0 ? b : c));
                    EXPECT_EQ (decoder.getFilters().length(), length);
                    decoder.isSwapping();
                    std::this_thread::yield();
                } });
        }

        for (auto& asker : askers)
            asker.join();

        ASSERT_TRUE (decoder.setFilterSet (b));
        lastAskedFor.store (true, std::memory_order_release);
        audio.join();

        ASSERT_GE (landedAt, 0);
        EXPECT_GE (decoder.getCompletedSwaps(), 1);

        // B's own render of the input from well before the checked stretch (its history full).
        const long from = landedAt - 2 * length;
        Signal input (4, (int) (landedAt + checked - from));

        for (size_t ch = 0; ch < 4; ++ch)
            for (int i = 0; i < input.size(); ++i)
                input.channels[ch][(size_t) i] = sample (from + i, (int) ch);

        BinauralDecoder reference (b);
        reference.prepare (rate, 512);
        const auto full = render (reference, input, { 512 });
        Signal expected (2, checked);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy (full.channels[ch].end() - checked, full.channels[ch].end(), expected.channels[ch].begin());

        EXPECT_LT (maxDifference (tail, expected), 1.0e-5f * peakOf (expected));
    }

} // namespace
} // namespace corvane::monitor::test
