// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "encoder/FirstOrderEncoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using corvane::FirstOrderEncoder;

namespace
{
/** The encoder written the plain way, one sample at a time, to check the real one against. */
struct ReferenceEncoder
{
    float distanceGain = 0.05f, exponent = 1.0f, wWeight = 0.70710677f;
    int map[3] { 0, 1, 2 };
    float cosAz = 1, sinAz = 0, cosEl = 1, sinEl = 0;
    float wTarget = 0.035355341f, xyz[3] {};
    float current[4] {};

    void update()
    {
        wTarget = wWeight * distanceGain;
        xyz[0] = cosAz * cosEl * distanceGain;
        xyz[1] = sinAz * cosEl * distanceGain;
        xyz[2] = sinEl * distanceGain;
    }
    void setAzimuth (float t) { cosAz = std::cos (t * 6.2831855f); sinAz = std::sin (t * 6.2831855f); update(); }
    void setElevation (float t) { cosEl = std::cos (t * 3.1415927f); sinEl = std::sin (t * 3.1415927f); update(); }
    void setDistance (float d)
    {
        const float r = d * 10.0f;
        const float raw = r < 1.0f ? 1.0f : 1.0f / std::pow (r, exponent);
        distanceGain = (float) ((double) raw * 0.5);
        update();
    }
    void setExponent (float e) { exponent = e; update(); }
    void setConfig (int c)
    {
        wWeight = c == 1 ? 1.0f : 0.70710677f;
        const int ambix[3] { 1, 2, 0 }, fuma[3] { 0, 1, 2 };
        std::memcpy (map, c == 1 ? ambix : fuma, sizeof (map));
        update();
    }
    void encode (const float* in, float* const* out, int n, bool adding)
    {
        std::vector<float> copy (in, in + std::min (n, 8192));
        for (int i = 0; i < (int) copy.size(); ++i)
        {
            for (int k = 0; k < 4; ++k)
            {
                const float target = k == 0 ? wTarget : xyz[map[k - 1]];
                if (std::abs (current[k] - target) > 1e-5)
                    current[k] = (float) ((double) current[k] * 0.995 + (double) target * 0.005);
                else
                    current[k] = target;
            }
            for (int k = 0; k < 4; ++k)
                out[k][i] = adding ? out[k][i] + current[k] * copy[(size_t) i] : current[k] * copy[(size_t) i];
        }
    }
};

struct Channels
{
    explicit Channels (int n, float fill = 0.0f)
    {
        for (auto& c : data)
            c.assign ((size_t) n, fill);
        for (int k = 0; k < 4; ++k)
            pointers[k] = data[k].data();
    }
    std::array<std::vector<float>, 4> data;
    float* pointers[4];
};

/** Runs enough samples through the encoder for every gain to land on its target. */
void settle (FirstOrderEncoder& encoder)
{
    std::vector<float> ones (8192, 1.0f);
    Channels scratch (8192);
    encoder.encodeReplacing (ones.data(), scratch.pointers, 8192);
}

FirstOrderEncoder& makeEncoder (int config, float azimuth, float elevation, float distance)
{
    static FirstOrderEncoder encoder;
    encoder = FirstOrderEncoder();
    encoder.setOutputConfig (config);
    encoder.setAzimuth (azimuth);
    encoder.setElevation (elevation);
    encoder.setDistance (distance);
    settle (encoder);
    return encoder;
}
} // namespace

TEST (FirstOrderEncoder, StartsInFumaWithDirectionalTargetsSilent)
{
    FirstOrderEncoder encoder;
    EXPECT_EQ (encoder.getDistanceGain(), 0.05f);
    EXPECT_FLOAT_EQ (encoder.getWTarget(), 0.035355341f);

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (encoder.getXyzTarget (k), 0.0f);

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (encoder.getCurrentGain (k), 0.0f);
}

struct SettledCase
{
    const char* name;
    int config;
    float azimuth, elevation, distance;
    float gains[4];  // per output channel
};

/** How a case appears wherever GoogleTest prints its parameter (a failure, the test list). */
void PrintTo (const SettledCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettledGains : public ::testing::TestWithParam<SettledCase>
{
};

TEST_P (SettledGains, OutputIsTheSettledGainTimesTheInput)
{
    const auto& c = GetParam();
    auto& encoder = makeEncoder (c.config, c.azimuth, c.elevation, c.distance);

    const float input[4] { 1.0f, -0.5f, 0.25f, 0.8f };
    Channels out (4, 99.0f);
    encoder.encodeReplacing (input, out.pointers, 4);

    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (out.data[(size_t) k][(size_t) i], c.gains[k] * input[i], 1e-7f) << "output " << k << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    FirstOrderEncoder, SettledGains,
    ::testing::Values (
        SettledCase { "AmbixFront", 1, 0.0f, 0.0f, 0.05f, { 0.5f, 0.0f, 0.0f, 0.5f } },
        SettledCase { "FumaFront", 0, 0.0f, 0.0f, 0.05f, { 0.35355339f, 0.5f, 0.0f, 0.0f } },
        SettledCase { "AmbixQuarterTurnIsY", 1, 0.25f, 0.0f, 0.05f, { 0.5f, 0.5f, 0.0f, 0.0f } },
        SettledCase { "FumaQuarterTurnIsY", 0, 0.25f, 0.0f, 0.05f, { 0.35355339f, 0.0f, 0.5f, 0.0f } },
        SettledCase { "AmbixStraightUpIsZ", 1, 0.0f, 0.5f, 0.05f, { 0.5f, 0.0f, 0.5f, 0.0f } },
        SettledCase { "FumaStraightDownIsMinusZ", 0, 0.0f, -0.5f, 0.05f, { 0.35355339f, 0.0f, 0.0f, -0.5f } },
        SettledCase { "AmbixBehindAtFourMetres", 1, 0.5f, 0.0f, 1.0f, { 0.05f, 0.0f, 0.0f, -0.05f } },
        SettledCase { "AnyOtherConfigIsFuma", 7, 0.0f, 0.0f, 0.05f, { 0.35355339f, 0.5f, 0.0f, 0.0f } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (FirstOrderEncoder, QuarterTurnLeavesOnlySinglePrecisionResidueOnX)
{
    auto& encoder = makeEncoder (1, 0.25f, 0.0f, 0.05f);
    // cos of the single-precision quarter turn is about -4.4e-8, not 0.
    EXPECT_NEAR (encoder.getXyzTarget (0) / 0.5f, -4.37e-8f, 0.05e-8f);
    EXPECT_NE (encoder.getXyzTarget (0), 0.0f);
}

struct DistanceLawCase
{
    float exponent, distance, gain, tolerance;
};

TEST (FirstOrderEncoder, DistanceLawMatchesTheTable)
{
    const DistanceLawCase cases[] {
        { 0.0f, 0.1f, 0.5f, 0 },           { 0.0f, 1.0f, 0.5f, 0 },
        { 1.0f / 3.0f, 0.1f, 0.5f, 0 },    { 1.0f / 3.0f, 0.25f, 0.36840f, 5e-6f },
        { 1.0f / 3.0f, 0.5f, 0.29240f, 5e-6f }, { 1.0f / 3.0f, 1.0f, 0.23208f, 5e-6f },
        { 2.0f / 3.0f, 0.25f, 0.27144f, 5e-6f }, { 2.0f / 3.0f, 0.5f, 0.17100f, 5e-6f },
        { 2.0f / 3.0f, 1.0f, 0.10772f, 5e-6f }, { 1.0f, 0.25f, 0.2f, 1e-7f },
        { 1.0f, 0.5f, 0.1f, 1e-8f },       { 1.0f, 1.0f, 0.05f, 0 },
        { 2.0f, 0.25f, 0.08f, 1e-8f },     { 2.0f, 0.5f, 0.02f, 1e-9f },
        { 2.0f, 1.0f, 0.005f, 1e-9f },     { 5.0f / 3.0f, 0.05f, 0.5f, 0 },
        { 1.0f, -3.0f, 0.5f, 0 },  // below 0.1, negative included
    };

    for (const auto& c : cases)
    {
        FirstOrderEncoder encoder;
        encoder.setDistanceAttenuationFactor (c.exponent);
        encoder.setDistance (c.distance);
        EXPECT_NEAR (encoder.getDistanceGain(), c.gain, c.tolerance) << "exponent " << c.exponent << ", distance " << c.distance;
    }
}

TEST (FirstOrderEncoder, NewExponentWaitsForTheNextDistance)
{
    FirstOrderEncoder encoder;
    encoder.setDistance (1.0f);
    ASSERT_EQ (encoder.getDistanceGain(), 0.05f);

    encoder.setDistanceAttenuationFactor (0.0f);
    EXPECT_EQ (encoder.getDistanceGain(), 0.05f);
    EXPECT_EQ (encoder.getWTarget(), 0.70710677f * 0.05f);

    encoder.setDistance (1.0f);
    EXPECT_EQ (encoder.getDistanceGain(), 0.5f);
}

TEST (FirstOrderEncoder, GlideTakesHalfAPercentPerSampleAndLandsExactly)
{
    FirstOrderEncoder encoder;
    encoder.setOutputConfig (1);
    encoder.setDistance (0.0f);  // W target 0.5

    std::vector<float> ones (8192, 1.0f);
    Channels out (8192);
    encoder.encodeReplacing (ones.data(), out.pointers, 8192);

    const auto& w = out.data[0];
    EXPECT_FLOAT_EQ (w[0], 0.0025f);  // 0.5 % of the way from 0 to 0.5

    // It reaches the target exactly when the remaining distance falls to 1e-5.
    size_t firstExact = 0;
    while (w[firstExact] != 0.5f)
        ++firstExact;

    const double expectedSamples = std::log (1e-5 / 0.5) / std::log (0.995);
    EXPECT_NEAR ((double) firstExact, expectedSamples, 3.0);

    for (size_t i = firstExact; i < w.size(); ++i)
        ASSERT_EQ (w[i], 0.5f);

    for (size_t i = 1; i < firstExact; ++i)
        ASSERT_GT (w[i], w[i - 1]);
}

TEST (FirstOrderEncoder, ProcessesAtMostOneBlockAndNothingForEmptyCalls)
{
    auto& encoder = makeEncoder (1, 0.0f, 0.0f, 0.05f);

    std::vector<float> ones (10000, 1.0f);
    Channels out (10000, 7.0f);

    encoder.encodeReplacing (ones.data(), out.pointers, 0);
    encoder.encodeAdding (ones.data(), out.pointers, -5);

    for (const auto& channel : out.data)
        for (float sample : channel)
            ASSERT_EQ (sample, 7.0f);

    encoder.encodeReplacing (ones.data(), out.pointers, 10000);

    for (const auto& channel : out.data)
    {
        EXPECT_NE (channel[8191], 7.0f);
        for (size_t i = 8192; i < channel.size(); ++i)
            ASSERT_EQ (channel[i], 7.0f);
    }
}

TEST (FirstOrderEncoder, InPlaceInputGivesTheSameResultAsASeparateBuffer)
{
    std::vector<float> signal (3000);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (auto& s : signal)
        s = uniform (random);

    auto run = [&] (bool inPlace)
    {
        FirstOrderEncoder encoder;
        encoder.setOutputConfig (1);
        encoder.setAzimuth (0.1f);
        encoder.setElevation (0.2f);
        encoder.setDistance (0.3f);
        Channels out (3000);
        out.data[0] = signal;
        encoder.encodeReplacing (inPlace ? out.data[0].data() : signal.data(), out.pointers, 3000);
        return out.data;
    };

    EXPECT_EQ (run (true), run (false));
}

TEST (FirstOrderEncoder, AddingSumsTwoSources)
{
    std::vector<float> a (500, 0.5f), b (500, -0.25f);
    auto& first = makeEncoder (0, 0.1f, 0.0f, 0.2f);
    FirstOrderEncoder second;
    second.setOutputConfig (0);
    second.setAzimuth (-0.3f);
    second.setDistance (0.6f);
    settle (second);

    Channels both (500), onlyFirst (500), onlySecond (500);
    first.encodeReplacing (a.data(), both.pointers, 500);
    second.encodeAdding (b.data(), both.pointers, 500);
    first.encodeReplacing (a.data(), onlyFirst.pointers, 500);
    second.encodeReplacing (b.data(), onlySecond.pointers, 500);

    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 500; ++i)
            ASSERT_EQ (both.data[k][i], onlyFirst.data[k][i] + onlySecond.data[k][i]);
}

TEST (FirstOrderEncoder, MatchesThePlainPerSampleAlgorithmToTheBit)
{
    // Random settings changed between blocks of random sizes, in both modes, must give
    // exactly what the plain algorithm gives.
    FirstOrderEncoder encoder;
    ReferenceEncoder reference;
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockSizes (0, 700);

    for (int block = 0; block < 400; ++block)
    {
        switch (block % 7)
        {
            case 0: { const float v = uniform (random); encoder.setAzimuth (v); reference.setAzimuth (v); break; }
            case 1: { const float v = uniform (random) * 0.5f; encoder.setElevation (v); reference.setElevation (v); break; }
            case 2: { const float v = std::abs (uniform (random)); encoder.setDistance (v); reference.setDistance (v); break; }
            case 3: { const float v = std::abs (uniform (random)) * 2.0f; encoder.setDistanceAttenuationFactor (v); reference.setExponent (v); break; }
            case 4: { const int c = block % 2; encoder.setOutputConfig (c); reference.setConfig (c); break; }
            default: break;  // let the gains settle now and then
        }

        const int n = blockSizes (random) * (block % 11 == 0 ? 12 : 1);  // a few blocks past 8192
        std::vector<float> input ((size_t) n);
        for (auto& s : input)
            s = uniform (random);

        Channels actual (n, 0.25f), expected (n, 0.25f);
        const bool adding = block % 3 == 0;

        if (adding)
            encoder.encodeAdding (input.data(), actual.pointers, n);
        else
            encoder.encodeReplacing (input.data(), actual.pointers, n);

        reference.encode (input.data(), expected.pointers, n, adding);

        for (size_t k = 0; k < 4; ++k)
            for (size_t i = 0; i < (size_t) n; ++i)
                ASSERT_EQ (std::memcmp (&actual.data[k][i], &expected.data[k][i], sizeof (float)), 0)
                    << "block " << block << ", output " << k << ", sample " << i;

        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (encoder.getCurrentGain (k), reference.current[k]);
    }
}

TEST (FirstOrderEncoder, PairEncodeEqualsReplacingThenAddingToTheBit)
{
    std::mt19937 random (99);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    FirstOrderEncoder a1, b1, a2, b2;  // two identical pairs
    for (auto* e : { &a1, &a2 })
        e->setOutputConfig (1);

    for (int block = 0; block < 60; ++block)
    {
        const float azimuth = uniform (random), distance = std::abs (uniform (random));
        if (block % 4 != 3)
        {
            a1.setAzimuth (azimuth); a2.setAzimuth (azimuth);
            b1.setDistance (distance); b2.setDistance (distance);
        }

        const int n = 1 + (int) (std::abs (uniform (random)) * 900.0f);
        Channels sequential (n), paired (n);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 2; ++k)
                sequential.data[(size_t) k][(size_t) i] = paired.data[(size_t) k][(size_t) i] = uniform (random);

        // In place, as the processor runs it: input 0 is output 0 and input 1 is output 1.
        std::vector<float> secondCopy = sequential.data[1];
        a1.encodeReplacing (sequential.pointers[0], sequential.pointers, n);
        b1.encodeAdding (secondCopy.data(), sequential.pointers, n);
        FirstOrderEncoder::encodePair (a2, paired.pointers[0], b2, paired.pointers[1], paired.pointers, n);

        ASSERT_EQ (std::memcmp (sequential.pointers[0], paired.pointers[0], sizeof (float) * (size_t) n), 0) << block;
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ (sequential.data[k], paired.data[k]) << "block " << block << ", output " << k;
    }
}
