// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "encoder/FirstOrderEncoder.h"
#include "encoder/SourcePairRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using corvane::FirstOrderEncoder;
using corvane::SourcePairRenderer;

namespace
{
/** The encoder written the plain way, one sample at a time, to check the real one against. */
struct ReferenceEncoder
{
    // The starting gain is what the distance law gives at distance 1 with exponent 1, which is 1 /
    // 10 * 0.5 = 0.05, and the W target is 0.70710677 times that. The X, Y and Z targets start at
    // 0 instead of the values update() would compute, so X only becomes 0.05 once some setter has
    // run.
    float distanceGain = 0.05f, exponent = 1.0f, wWeight = 0.70710677f;
    // Entry k - 1 names the element of xyz that feeds output k; output 0 is W and has no entry.
    int map[3] { 0, 1, 2 };
    float cosAz = 1, sinAz = 0, cosEl = 1, sinEl = 0;
    float wTarget = 0.035355341f, xyz[3] {};
    // The gains in use, one per output. They persist between encode() calls, so a glide carries on
    // across block boundaries.
    float current[4] {};

    // Rebuilds all four targets from the cached sines, cosines and gain. The setters change only
    // their own cached values and then call this. The order of the multiplications matters,
    // because another order could round differently and break the bit-exact comparisons.
    void update()
    {
        wTarget = wWeight * distanceGain;
        xyz[0] = cosAz * cosEl * distanceGain;
        xyz[1] = sinAz * cosEl * distanceGain;
        xyz[2] = sinEl * distanceGain;
    }
    // Azimuth is counted in full turns, so 0.25 is 90 degrees. Elevation below is counted in half
    // turns, so there 0.5 is 90 degrees.
    void setAzimuth (float t) { cosAz = std::cos (t * 6.2831855f); sinAz = std::sin (t * 6.2831855f); update(); }
    void setElevation (float t) { cosEl = std::cos (t * 3.1415927f); sinEl = std::sin (t * 3.1415927f); update(); }
    void setDistance (float d)
    {
        const float r = d * 10.0f;
        // Scaled distances below 1 count as 1, which caps the gain at 0.5 for positive exponents
        // and keeps zero and negative distances out of the power. With exponent 1, distance 0.5
        // gives r = 5, raw 0.2 and a gain of 0.1.
        const float raw = r < 1.0f ? 1.0f : 1.0f / std::pow (r, exponent);
        distanceGain = (float) ((double) raw * 0.5);
        update();
    }
    // The stored distance gain is left alone, so the targets are rebuilt from the old gain and the
    // new exponent takes effect at the next setDistance().
    void setExponent (float e) { exponent = e; update(); }
    void setConfig (int c)
    {
        // Only the value 1 selects ambiX; any other value falls back to FuMa.
        wWeight = c == 1 ? 1.0f : 0.70710677f;
        // In ambiX, outputs 1 to 3 carry Y, Z, X, so output 3 reads xyz[0]. In FuMa they carry X,
        // Y, Z in that order.
        const int ambix[3] { 1, 2, 0 }, fuma[3] { 0, 1, 2 };
        std::memcpy (map, c == 1 ? ambix : fuma, sizeof (map));
        update();
    }
    /** One sample's glide of the four gains: 0.5 % of the way, landing on the target within
        1e-5 or where a step would leave the gain unchanged. */
    void step()
    {
        for (int k = 0; k < 4; ++k)
        {
            const float target = k == 0 ? wTarget : xyz[map[k - 1]];
            // The blend is computed in double and rounded to float once. Doing it in single
            // precision would round at other points and give different gains.
            const float next = (float) ((double) current[k] * 0.995 + (double) target * 0.005);
            // The second condition is needed for large gains. Just outside the tolerance a step
            // moves the gain by about 5e-8, but between 1 and 2 half the spacing of floats is
            // about 6e-8, so the step rounds back to the same value and the glide would hang there
            // for good.
            current[k] = std::abs (current[k] - target) > 1e-5 && next != current[k] ? next : target;
        }
    }
    void encode (const float* in, float* const* out, int n, bool adding)
    {
        // The input is copied first because it may share memory with an output. The copy also
        // limits the work to 8192 samples; n must not be negative here.
        std::vector<float> copy (in, in + std::min (n, 8192));
        for (int i = 0; i < (int) copy.size(); ++i)
        {
            // The gains move before the sample is multiplied, so the first sample of a glide
            // already has one step in it. One step serves all four outputs of that sample.
            step();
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
        // The pointers refer to this object's own vectors. A copied Channels still points into the
        // original, so whoever copies one has to set the pointers again before using them.
        for (int k = 0; k < 4; ++k)
            pointers[k] = data[k].data();
    }
    std::array<std::vector<float>, 4> data;
    float* pointers[4];
};

/** Runs enough samples through the encoder for every gain to land on its target. */
void settle (FirstOrderEncoder& encoder)
{
    // 8192 is the most one call processes. A glide over a distance of 0.5 needs about 2160
    // samples, so one call is plenty for the gains used here.
    std::vector<float> ones (8192, 1.0f);
    Channels scratch (8192);
    encoder.encodeReplacing (ones.data(), scratch.pointers, 8192);
}

// Every call returns a reference to the same static encoder. A second call resets it, so a test
// that needs two encoders at once must create the other one itself.
FirstOrderEncoder& makeEncoder (int config, float azimuth, float elevation, float distance)
{
    static FirstOrderEncoder encoder;
    // Clears the gains and settings left by an earlier test, so the result does not depend on the
    // order in which tests run.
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

    // Azimuth 0 would normally give X a gain, but these targets stay at 0 until a setter has been
    // called.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (encoder.getXyzTarget (k), 0.0f);

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (encoder.getCurrentGain (k), 0.0f);
}

struct SettledCase
{
    const char* name;
    int config;
    // Azimuth is in full turns and elevation in half turns. A distance of 0.05 is below the 0.1
    // limit, so it gives the full gain of 0.5.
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
    // The filler of 99 exposes any sample that is left unwritten, or added to instead of replaced.
    Channels out (4, 99.0f);
    encoder.encodeReplacing (input, out.pointers, 4);

    // The tolerance covers the small residue left where an exact sine or cosine would be 0, about
    // 2e-8 once scaled by the gain of 0.5.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (out.data[(size_t) k][(size_t) i], c.gains[k] * input[i], 1e-7f) << "output " << k << " sample " << i;
}

// Each row's gains follow from its settings. For example, azimuth 0.5 is half a turn with cosine
// -1, and distance 1 gives a gain of 0.05, so in ambiX W is 0.05 and X, on output 3, is -0.05. The
// lambda turns the name field into the test's name, so names must be unique and made of letters,
// digits or underscores.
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
    // A result of exactly 0 would mean the residue had been rounded away, which would no longer
    // match the plain calculation bit for bit.
    EXPECT_NE (encoder.getXyzTarget (0), 0.0f);
}

struct DistanceLawCase
{
    // A tolerance of 0 demands exact equality, used where the law is capped or its result is
    // expected to the last bit.
    float exponent, distance, gain, tolerance;
};

TEST (FirstOrderEncoder, DistanceLawMatchesTheTable)
{
    // As an example, exponent 2 at distance 0.25 gives r = 2.5, then 1 / 6.25 = 0.16, and halved
    // 0.08.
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
        // The exponent has to come first, because it is setDistance() that applies it.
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
    // The W target is still built from the old gain: changing the exponent rebuilds nothing with
    // the new law.
    EXPECT_EQ (encoder.getWTarget(), 0.70710677f * 0.05f);

    encoder.setDistance (1.0f);
    // Anything to the power 0 is 1, so the same distance now gives the full 0.5.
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

    // After n steps the remaining distance is 0.5 * 0.995^n. Setting that to 1e-5 and solving for
    // n gives about 2158.5. The margin of 3 allows for counting from index 0 and for rounding.
    const double expectedSamples = std::log (1e-5 / 0.5) / std::log (0.995);
    EXPECT_NEAR ((double) firstExact, expectedSamples, 3.0);

    for (size_t i = firstExact; i < w.size(); ++i)
        ASSERT_EQ (w[i], 0.5f);

    // Before landing, each step must still move the gain, so the rise is strict; a repeated value
    // would be a stall.
    for (size_t i = 1; i < firstExact; ++i)
        ASSERT_GT (w[i], w[i - 1]);
}

TEST (FirstOrderEncoder, GainsAboveOneLandWhereAStepWouldStall)
{
    // An attenuation choice below zero (only a hand-edited project holds one) makes the law grow
    // with distance. The plain glide towards W = 5 stops 4.8e-5 short, where a step no longer
    // moves the float; the glide then lands on the target.
    FirstOrderEncoder encoder;
    encoder.setOutputConfig (1);
    encoder.setDistanceAttenuationFactor (-1.0f);
    // With exponent -1 the scaled distance of 10 gives a raw gain of 10, halved to 5, and ambiX
    // passes it to W unweighted.
    encoder.setDistance (1.0f);
    ASSERT_EQ (encoder.getWTarget(), 5.0f);

    std::vector<float> ones (8192, 1.0f);
    Channels out (8192);
    encoder.encodeReplacing (ones.data(), out.pointers, 8192);

    EXPECT_EQ (encoder.getCurrentGain (0), 5.0f);
    const auto& w = out.data[0];
    const auto firstExact = std::find (w.begin(), w.end(), 5.0f) - w.begin();
    // Closing from 5 to 4.8e-5 takes about 2305 steps, so a landing before 2400 shows that the
    // gain jumped as soon as it stalled.
    EXPECT_LT (firstExact, 2400);
    // Sorted output means that the landing did not overshoot and the gain never fell back.
    EXPECT_TRUE (std::is_sorted (w.begin(), w.end()));
}

TEST (FirstOrderEncoder, NoTargetWithinHalfStallsOutsideTheTolerance)
{
    // Directions and the distance law keep every target within +-0.5, where a step outside the
    // tolerance always moves the gain: the stall rule above never changes a sample there.
    // tools/glide-search tries every float target; this tries one in 4099 of them, each from the
    // five closest gains outside the tolerance on either side.
    auto blend = [] (float g, float t)
    { return (float) ((double) g * 0.995 + (double) t * 0.005); };
    int stalls = 0;

    // 0x3f000000 is the bit pattern of 0.5f. Bit patterns of positive floats rise with their
    // values, so counting through them walks the magnitudes from 0 to 0.5.
    for (std::uint32_t bits = 0; bits <= 0x3f000000u; bits += 4099)
    {
        float magnitude;
        std::memcpy (&magnitude, &bits, sizeof (magnitude));

        for (const float t : { magnitude, -magnitude })
        {
            for (const float away : { 1.0f, -1.0f })
            {
                // Adding 1e-5 rounds, so this start may fall on either side of the tolerance. The
                // first loop walks inwards until the gain is inside it, and the second walks back
                // out to the nearest float just outside.
                float g = t + away * 1e-5f;
                while (std::abs (g - t) > 1e-5f)
                    g = std::nextafter (g, t);
                while (!(std::abs (g - t) > 1e-5f))
                    g = std::nextafter (g, away);

                // The closest gains are the critical ones, since the step shrinks with the
                // distance to the target. Gains beyond 0.5 are skipped because they lie outside
                // the range being checked.
                for (int j = 0; j < 5 && std::abs (g) <= 0.5f; ++j, g = std::nextafter (g, away))
                    stalls += blend (g, t) == g ? 1 : 0;
            }
        }
    }

    EXPECT_EQ (stalls, 0);
}

TEST (FirstOrderEncoder, ProcessesAtMostOneBlockAndNothingForEmptyCalls)
{
    auto& encoder = makeEncoder (1, 0.0f, 0.0f, 0.05f);

    std::vector<float> ones (10000, 1.0f);
    Channels out (10000, 7.0f);

    // Zero and negative counts must leave the outputs alone in both modes, so the filler of 7 has
    // to survive.
    encoder.encodeReplacing (ones.data(), out.pointers, 0);
    encoder.encodeAdding (ones.data(), out.pointers, -5);

    for (const auto& channel : out.data)
        for (float sample : channel)
            ASSERT_EQ (sample, 7.0f);

    encoder.encodeReplacing (ones.data(), out.pointers, 10000);

    for (const auto& channel : out.data)
    {
        // Index 8191 is the last sample of the one block that is processed; from 8192 on, the
        // filler must remain. With an input of 1 and gains up to 0.5, no real output can be 7.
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

    // The gains start at 0, so the 3000 samples cover both the glide and the settled stretch after
    // it.
    auto run = [&] (bool inPlace)
    {
        FirstOrderEncoder encoder;
        encoder.setOutputConfig (1);
        encoder.setAzimuth (0.1f);
        encoder.setElevation (0.2f);
        encoder.setDistance (0.3f);
        Channels out (3000);
        // Output 0 holds the input when running in place. If W were written over the whole block
        // before the other outputs were computed, they would be fed W instead of the signal.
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
    // A separate object, since another makeEncoder() call would overwrite the first encoder.
    FirstOrderEncoder second;
    second.setOutputConfig (0);
    second.setAzimuth (-0.3f);
    second.setDistance (0.6f);
    // Both encoders are settled, so each renders the same block twice with identical gains.
    // Without that, the later renders could not be compared with the earlier ones.
    settle (second);

    Channels both (500), onlyFirst (500), onlySecond (500);
    first.encodeReplacing (a.data(), both.pointers, 500);
    second.encodeAdding (b.data(), both.pointers, 500);
    first.encodeReplacing (a.data(), onlyFirst.pointers, 500);
    second.encodeReplacing (b.data(), onlySecond.pointers, 500);

    // Exact equality requires each product to be rounded to float before it is added, because a
    // fused multiply-add could differ in the last bit.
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
            // The blocks that get here are 4, 11, 18 and so on, alternately even and odd, so the
            // layout switches each time while the gains are still in motion.
            case 4: { const int c = block % 2; encoder.setOutputConfig (c); reference.setConfig (c); break; }
            default: break;  // let the gains settle now and then
        }

        const int n = blockSizes (random) * (block % 11 == 0 ? 12 : 1);  // a few blocks past 8192
        std::vector<float> input ((size_t) n);
        for (auto& s : input)
            s = uniform (random);

        // The 0.25 gives the adding mode something to add to and shows up if the replacing mode
        // fails to overwrite it. In blocks longer than 8192 it must survive past the limit in
        // both.
        Channels actual (n, 0.25f), expected (n, 0.25f);
        const bool adding = block % 3 == 0;

        if (adding)
            encoder.encodeAdding (input.data(), actual.pointers, n);
        else
            encoder.encodeReplacing (input.data(), actual.pointers, n);

        reference.encode (input.data(), expected.pointers, n, adding);

        // Comparing bytes is stricter than ==, as it also tells -0 from 0.
        for (size_t k = 0; k < 4; ++k)
            for (size_t i = 0; i < (size_t) n; ++i)
                ASSERT_EQ (std::memcmp (&actual.data[k][i], &expected.data[k][i], sizeof (float)), 0)
                    << "block " << block << ", output " << k << ", sample " << i;

        // The gains carry over into the next block, so a difference here would surface later even
        // if this block's samples agree.
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (encoder.getCurrentGain (k), reference.current[k]);
    }
}

namespace
{
/** The processor's block written the plain way: two sources, the output gain, the peaks. */
struct ReferencePair
{
    ReferenceEncoder first, second;
    float gain = 1.0f;

    void render (const float* in1, const float* in2, float target, float* const* out, int numSamples, SourcePairRenderer::Peaks& peaks)
    {
        const int n = std::clamp (numSamples, 0, 8192);
        const std::vector<float> x1 (in1, in1 + n), x2 (in2, in2 + n); // the inputs may be outputs
        // The choice is made once per block. Within 1e-6 the gain jumps to the target at once,
        // even when n is 0. Otherwise it glides for the whole block, without checking the distance
        // again at each sample as the encoders do.
        const bool glides = std::abs (gain - target) > 1e-6f;
        if (!glides)
            gain = target;

        peaks = {};
        for (int i = 0; i < n; ++i)
        {
            // The order of the arguments matters. std::max returns its first argument when the
            // comparison fails, and a comparison with NaN does, so a NaN sample leaves the running
            // peak unchanged.
            peaks.inputs[0] = std::max (peaks.inputs[0], std::abs (x1[(size_t) i]));
            peaks.inputs[1] = std::max (peaks.inputs[1], std::abs (x2[(size_t) i]));
            first.step();
            second.step();
            if (glides)
            {
                const float next = (float) ((double) gain * 0.995 + (double) target * 0.005);
                // A step that no longer moves the float would repeat forever, so the gain takes
                // the target instead.
                gain = next == gain ? target : next;
            }
            for (int k = 0; k < 4; ++k)
            {
                // The two products are summed before the output gain is applied. Scaling each
                // source separately would round differently.
                const float sum = first.current[k] * x1[(size_t) i] + second.current[k] * x2[(size_t) i];
                out[k][i] = sum * gain;
                peaks.outputs[k] = std::max (peaks.outputs[k], std::abs (out[k][i]));
            }
        }
    }
};

/** Where two channels first differ in their bits, or -1. */
int firstDifference (const std::vector<float>& a, const std::vector<float>& b, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::memcmp (&a[(size_t) i], &b[(size_t) i], sizeof (float)) != 0)
            return i;
    return -1;
}

// Compares the bytes of the whole structure, so peaks that differ only in the sign of zero count
// as different.
bool samePeaks (const SourcePairRenderer::Peaks& a, const SourcePairRenderer::Peaks& b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}
} // namespace

TEST (SourcePairRenderer, MatchesThePlainAlgorithmToTheBit)
{
    // Both ways of rendering against the plain algorithm, block after block: settings and the
    // output gain changed at random (gliding, arriving, stalling, settled), mono and stereo,
    // FuMa and ambiX, in place as the processor runs it, blocks of any size.
    FirstOrderEncoder vector[2], plain[2];
    ReferencePair reference;
    SourcePairRenderer::OutputGain vectorGain { 1.0f, 1.0f }, plainGain { 1.0f, 1.0f };
    float gainTarget = 1.0f;

    std::mt19937 random (2024);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockSizes (0, 700);

    // Gives the same setting to encoder e of all three renderings, the two under test and the
    // reference. A change made to only one of them would break every later comparison.
    auto forEach = [&] (int e, auto&& set, auto&& setReference)
    {
        set (vector[e]);
        set (plain[e]);
        setReference (e == 0 ? reference.first : reference.second);
    };

    for (int block = 0; block < 600; ++block)
    {
        // The 9 cases below and these 2 encoders share no common factor, so over the blocks each
        // case reaches both encoders.
        const int e = block % 2;
        const float v = uniform (random);

        switch (block % 9)
        {
            case 0:
                forEach (
                    e, [&] (auto& x)
                    { x.setAzimuth (v); },
                    [&] (auto& r)
                    { r.setAzimuth (v); });
                break;
            case 1:
                forEach (
                    e, [&] (auto& x)
                    { x.setElevation (v * 0.5f); },
                    [&] (auto& r)
                    { r.setElevation (v * 0.5f); });
                break;
            case 2:
                forEach (
                    e, [&] (auto& x)
                    { x.setDistance (std::abs (v)); },
                    [&] (auto& r)
                    { r.setDistance (std::abs (v)); });
                break;
            case 3:
            {
                // Negative exponents make gains above 1, where an encoder's glide can stall.
                const float exponent = v * 2.0f;
                forEach (
                    e, [&] (auto& x)
                    { x.setDistanceAttenuationFactor (exponent); },
                    [&] (auto& r)
                    { r.setExponent (exponent); });
                break;
            }
            case 4:
                forEach (
                    e, [&] (auto& x)
                    { x.setOutputConfig (block % 4 == 0 ? 1 : 0); },
                    [&] (auto& r)
                    { r.setConfig (block % 4 == 0 ? 1 : 0); });
                break;
            case 5:
            {
                // A nudge that starts the glide close to its target.
                const float d = std::abs (v) * 0.3f + 1.5e-5f * (float) (block % 7);
                forEach (
                    e, [&] (auto& x)
                    { x.setDistance (d); },
                    [&] (auto& r)
                    { r.setDistance (d); });
                break;
            }
            case 6:
                // Adding 3e-6 is just over the 1e-6 limit, so the block glides from very close by.
                // Near a gain of 1 the first step would be 1.5e-8, less than half the spacing of
                // floats, so it stalls and lands at once. Other blocks return to 1 or pick a
                // target between 0 and 3.
                gainTarget = block % 4 == 0 ? gainTarget + 3e-6f : block % 4 == 2 ? 1.0f
                                                                                  : std::abs (v) * 3.0f;
                break;
            default:
                break; // let everything settle now and then
        }

        const int n = blockSizes (random) * (block % 23 == 0 ? 13 : 1); // a few blocks past 8192
        const bool mono = block % 5 == 1;

        Channels input (n);
        for (int k = 0; k < 2; ++k)
            for (auto& x : input.data[(size_t) k])
                x = uniform (random);

        // In place: inputs 0 and 1 are outputs 0 and 1 (both input 0 on a mono track).
        Channels actual = input, actualPlain = input, expected = input;
        // The copies still hold pointers into input. Without this step all three renderings would
        // write to the same memory and the comparison would prove nothing.
        for (auto* c : { &actual, &actualPlain, &expected })
            for (int k = 0; k < 4; ++k)
                c->pointers[k] = c->data[(size_t) k].data();

        // On a mono block both sources read output 0's memory, which the render also overwrites.
        auto secondInput = [&] (Channels& c)
        { return c.pointers[mono ? 0 : 1]; };

        SourcePairRenderer::Peaks peaks, plainPeaks, expectedPeaks;
        // Only the target is set here. Each rendering carries its own current gain from block to
        // block, and both are checked against the reference afterwards.
        vectorGain.target = plainGain.target = gainTarget;
        SourcePairRenderer::render (vector[0], actual.pointers[0], vector[1], secondInput (actual), vectorGain, actual.pointers, n, peaks);
        SourcePairRenderer::renderPlain (plain[0], actualPlain.pointers[0], plain[1], secondInput (actualPlain), plainGain, actualPlain.pointers, n, plainPeaks);
        reference.render (expected.pointers[0], secondInput (expected), gainTarget, expected.pointers, n, expectedPeaks);

        // All n samples are compared, including those past 8192 in long blocks, where the in-place
        // input must be left as it was.
        for (size_t k = 0; k < 4; ++k)
        {
            ASSERT_EQ (firstDifference (actual.data[k], expected.data[k], n), -1) << "block " << block << " of " << n << ", output " << k;
            ASSERT_EQ (firstDifference (actualPlain.data[k], expected.data[k], n), -1) << "block " << block << " of " << n << ", output " << k;
        }

        ASSERT_TRUE (samePeaks (peaks, expectedPeaks)) << block;
        ASSERT_TRUE (samePeaks (plainPeaks, expectedPeaks)) << block;
        ASSERT_EQ (vectorGain.current, reference.gain) << block;
        ASSERT_EQ (plainGain.current, reference.gain) << block;

        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ (vector[0].getCurrentGain (k), reference.first.current[k]) << block;
            ASSERT_EQ (vector[1].getCurrentGain (k), reference.second.current[k]) << block;
            ASSERT_EQ (plain[0].getCurrentGain (k), reference.first.current[k]) << block;
        }
    }
}

TEST (SourcePairRenderer, PassesOverSamplesThatAreNotNumbers)
{
    FirstOrderEncoder first, second;
    SourcePairRenderer::OutputGain gain { 1.0f, 1.0f };
    std::vector<float> in (37, 0.25f);
    in[3] = std::numeric_limits<float>::quiet_NaN();
    in[30] = std::numeric_limits<float>::quiet_NaN(); // one in the vector part, one in the tail
    Channels out (37);

    // The encoders and the output gain carry over from the first function to the second, while the
    // peaks start fresh for each.
    for (auto render : { &SourcePairRenderer::render, &SourcePairRenderer::renderPlain })
    {
        SourcePairRenderer::Peaks peaks;
        render (first, in.data(), second, in.data(), gain, out.pointers, 37, peaks);
        EXPECT_EQ (peaks.inputs[0], 0.25f);
        EXPECT_EQ (peaks.inputs[1], 0.25f);
        // The output samples at the two NaN positions are NaN themselves, yet the peaks must still
        // be ordinary numbers.
        for (float peak : peaks.outputs)
            EXPECT_FALSE (std::isnan (peak));
    }
}

TEST (FirstOrderEncoder, WritersOnTwoThreadsNeverLeaveTargetsThatMixTwoAngles)
{
    // Automation on the audio thread and a drag on the message thread set the same encoder at
    // once. Whatever the interleaving, every reading must belong to angles one of them wrote.
    struct Direction
    {
        float azimuthTurns, elevationHalfTurns;
    };

    const Direction written[2] { { 0.1f, 0.2f }, { -0.35f, -0.05f } };
    FirstOrderEncoder::Angle azimuths[2], elevations[2];

    for (int w = 0; w < 2; ++w)
    {
        // A lone encoder yields the exact floats for each written angle, so the readings below can
        // be compared with == and need no tolerance.
        FirstOrderEncoder alone;
        alone.setAzimuth (written[w].azimuthTurns);
        alone.setElevation (written[w].elevationHalfTurns);
        azimuths[w] = alone.getAzimuth();
        elevations[w] = alone.getElevation();
    }

    FirstOrderEncoder encoder;
    encoder.setOutputConfig (FirstOrderEncoder::fuma);
    encoder.setDistance (0.05f);
    // The encoder must hold written angles before the threads start, or an early reading of its
    // starting direction would be counted as a mix.
    encoder.setAzimuth (written[0].azimuthTurns);
    encoder.setElevation (written[0].elevationHalfTurns);
    const float gain = encoder.getDistanceGain();

    // Cosine and sine must both match the same choice; matching each one against a different angle
    // is precisely the mix being looked for.
    const auto isWritten = [] (FirstOrderEncoder::Angle angle, const FirstOrderEncoder::Angle (&choices)[2])
    {
        return std::any_of (std::begin (choices), std::end (choices), [angle] (FirstOrderEncoder::Angle c)
                            { return c.cosine == angle.cosine && c.sine == angle.sine; });
    };

    // The targets X, Y and Z of one written azimuth with one written elevation.
    const auto targetsAreWritten = [&] (const FirstOrderEncoder::Targets& t)
    {
        // Azimuth and elevation are set by separate calls, so one thread's azimuth with the
        // other's elevation is a valid state. All four combinations are therefore accepted.
        for (const auto& az : azimuths)
            for (const auto& el : elevations)
                if (t.outputs[1] == az.cosine * el.cosine * gain && t.outputs[2] == az.sine * el.cosine * gain && t.outputs[3] == el.sine * gain)
                    return true;

        return false;
    };

    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;

    // The direction is captured by value because the loop variable ends with each pass. The
    // encoder and the flag are captured by reference, so they must outlive the threads.
    for (const auto& direction : written)
        writers.emplace_back ([&encoder, &stop, direction]
                              {
                                  while (! stop.load())
                                  {
                                      encoder.setAzimuth (direction.azimuthTurns);
                                      encoder.setElevation (direction.elevationHalfTurns);
                                  } });

    int mixed = 0;

    for (int i = 0; i < 200000 && mixed == 0; ++i)
    {
        const auto azimuth = encoder.getAzimuth();
        const auto elevation = encoder.getElevation();

        if (!isWritten (azimuth, azimuths) || !isWritten (elevation, elevations) || !targetsAreWritten (encoder.getTargets()))
            ++mixed;

        // A torn pair leaves the unit circle: the cosine of 0.1 turns is 0.809 and the sine of
        // -0.35 turns is -0.809, and their squares sum to 1.31.
        ASSERT_NEAR (azimuth.cosine * azimuth.cosine + azimuth.sine * azimuth.sine, 1.0f, 1e-6f);
    }

    stop = true;

    for (auto& writer : writers)
        writer.join();

    // With both threads joined, the last two checks read the final state, which must also come
    // from written angles.
    EXPECT_EQ (mixed, 0);
    EXPECT_TRUE (isWritten (encoder.getAzimuth(), azimuths));
    EXPECT_TRUE (targetsAreWritten (encoder.getTargets()));
}
