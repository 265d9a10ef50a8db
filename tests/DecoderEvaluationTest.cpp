// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The decoders' evaluation program's measures, on a made-up head and decoders whose errors are
// known: a decoder that plays the set's own responses has none, one that swaps the ears twice the
// set's interaural differences; the ideal render is the plain convolution; the short-time
// measures see a known level difference and known coherences.

#include "EarAnalysis.h"
#include "FieldRender.h"
#include "PlaneWaveEvaluation.h"

#include "monitor/hrtf/AmbixGains.h"
#include "monitor/hrtf/DecoderMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane::evaluation
{
namespace
{
    // Checks the evaluation measures against results that can be worked out independently. One
    // synthetic head serves the first two tests: the first measures a player that returns the
    // head's own responses, straight or with the ears exchanged, and the second compares a
    // rendered field with a convolution written out sample by sample. The third needs no head and
    // compares noise signals. The tests name direction counts and an azimuth of the head, so these
    // must change with it.
    constexpr double pi = 3.14159265358979323846;
    constexpr double rate = 48000.0;

    /** A head of delays and gains: each ear an impulse, later and quieter away from its side, on
        the horizontal plane every 30 degrees and at +-40 every 60. */
    monitor::HrtfSet madeUpHead()
    {
        monitor::HrtfSet set;
        set.sampleRate = rate;
        set.taps = 256;

        for (const auto& [elevation, step] : { std::pair { 0.0, 30.0 }, std::pair { 40.0, 60.0 }, std::pair { -40.0, 60.0 } })
        {
            for (double azimuth = 0.0; azimuth < 360.0; azimuth += step)
            {
                set.azimuth.push_back (azimuth);
                set.elevation.push_back (elevation);
                const double side = std::sin (azimuth * pi / 180.0) * std::cos (elevation * pi / 180.0);

                for (const double s : { side, -side })
                {
                    std::vector<float> ear ((size_t) set.taps, 0.0f);
                    // At azimuth 90 on the horizontal plane, s is 1 for the first ear and -1 for
                    // the second: impulses at samples 28 and 52 with gains 1.5 and 0.5,
                    // reflections at 78 and 102 with 0.1 and 0.5. All stay inside the 256 taps.
                    ear[(size_t) std::lround (40.0 - 12.0 * s)] = (float) (1.0 + 0.5 * s);
                    ear[(size_t) std::lround (90.0 - 12.0 * s)] = (float) (0.3 - 0.2 * s); // a reflection, so that spectra differ
                    set.responses.insert (set.responses.end(), ear.begin(), ear.end());
                }
            }
        }

        return set;
    }

    /** Plays the set's responses of the direction whose gains the first input sample has. */
    class SetPlayer : public DecoderUnderTest
    {
    public:
        SetPlayer (const monitor::HrtfSet& s, bool swap)
            : set (s)
            , swapEars (swap)
        {
        }

        std::string name() const override { return "set player"; }
        int latencySamples() const override { return 0; }

    protected:
        // Position 0 also makes the next block choose its direction afresh, so one player can
        // serve many directions.
        void reset() override { position = 0; }

        void process (const float* const* in4, float* const* out2, int numSamples) override
        {
            if (position == 0)
            {
                double best = -1.0e9;

                for (int d = 0; d < set.numDirections(); ++d)
                {
                    const auto g = monitor::ambixGains (set.azimuth[(size_t) d], set.elevation[(size_t) d]);
                    // Channel 0 is omnidirectional and says nothing of direction. The other three
                    // form a vector along the direction, so the product is largest for the
                    // direction that points the same way as the input.
                    const double dot = g[1] * in4[1][0] + g[2] * in4[2][0] + g[3] * in4[3][0];

                    if (dot > best)
                        best = dot, direction = d;
                }
            }

            for (int i = 0; i < numSamples; ++i, ++position)
                for (int ear = 0; ear < 2; ++ear)
                    out2[ear][i] = position < set.taps ? set.response (direction, swapEars ? 1 - ear : ear)[position] : 0.0f;
        }

    private:
        const monitor::HrtfSet& set;
        bool swapEars;
        int position = 0, direction = 0;
    };

    TEST (DecoderEvaluation, PlaneWavesMeasureNoErrorForTheSetItselfAndTwiceItsDifferencesForSwappedEars)
    {
        const auto set = madeUpHead();
        PlaneWaveEvaluation evaluation (set);
        SetPlayer exact (set, false), swapped (set, true);
        const auto none = evaluation.measure (exact), doubled = evaluation.measure (swapped);
        ASSERT_EQ (none.size(), 3u);
        ASSERT_EQ (doubled.size(), 3u);

        monitor::DecoderMeasures measures (rate);
        // 360 / 30 gives 12 on the horizontal plane and 360 / 60 gives 6 at each of the other
        // elevations; the horizontal plane must come first in the results.
        const int expectedDirections[] = { 12, 6, 6 };

        for (size_t r = 0; r < 3; ++r)
        {
            SCOPED_TRACE (none[r].elevation);
            EXPECT_EQ (none[r].directions, expectedDirections[r]);
            EXPECT_LT (none[r].itdError, 1.0e-9);
            EXPECT_LT (none[r].ildError, 1.0e-6);
            EXPECT_LT (none[r].colourationError, 1.0e-6);

            double itd = 0.0, ild = 0.0;
            size_t bands = 0;

            for (int d = 0; d < set.numDirections(); ++d)
            {
                // An elevation that matched no direction would leave bands at 0 and make the
                // expected level error 0 / 0, which EXPECT_NEAR fails.
                if (set.elevation[(size_t) d] != none[r].elevation)
                    continue;

                // Absolute before summing: the signed differences of the left and right halves
                // would cancel.
                itd += std::abs (measures.itd (set.response (d, 0), set.response (d, 1), set.taps));

                for (const double v : measures.ild (set.response (d, 0), set.response (d, 1), set.taps))
                    ild += std::abs (v), ++bands;
            }

            // Swapping the ears flips the sign of a difference, so the error is twice its size: a
            // lead of 24 samples at azimuth 90 becomes a lag of 24, 48 away. Time is averaged over
            // directions, level over every band of every direction.
            EXPECT_NEAR (doubled[r].itdError, 2.0 * itd / none[r].directions, 1.0e-7);
            EXPECT_NEAR (doubled[r].ildError, 2.0 * ild / (double) bands, 1.0e-6);
            EXPECT_GT (doubled[r].colourationError, 0.1);
        }
    }

    TEST (DecoderEvaluation, TheIdealRenderIsTheConvolutionWithTheHrirsAndTheBformatTheEncoding)
    {
        const auto set = madeUpHead();
        const auto signal = TestSignals::speechLike (3000, rate, 9);
        const int direction = FieldRender::nearestDirection (set, 33.0, 2.0);
        // Azimuth 30 exists only on the horizontal plane, since the rings at +-40 step by 60, so
        // this also settles the elevation of 0 used for the gains below.
        ASSERT_EQ (set.azimuth[(size_t) direction], 30.0);

        FieldRender field (set, (int) signal.size());
        field.add (signal, direction, 0.5);
        const auto g = monitor::ambixGains (30.0, 0.0);
        double largest = 0.0;

        for (size_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < signal.size(); ++i)
                largest = std::max (largest, std::abs (field.bformat()[c][i] - 0.5 * g[c] * signal[i]));

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& out = field.ideal()[(size_t) ear];
            // One sample more than the full convolution's signal + taps - 1: the last has no
            // product to sum, so it must be silent.
            ASSERT_EQ (out.size(), signal.size() + (size_t) set.taps);

            for (size_t n = 0; n < out.size(); ++n)
            {
                double sum = 0.0;

                for (int t = 0; t < set.taps; ++t)
                    if (n >= (size_t) t && n - (size_t) t < signal.size())
                        sum += 0.5 * set.response (direction, ear)[t] * signal[n - (size_t) t];

                largest = std::max (largest, std::abs (out[n] - sum));
            }
        }

        EXPECT_LT (largest, 1.0e-5);
    }

    TEST (DecoderEvaluation, ShortTimeMeasuresSeeAKnownLevelDifferenceAndCoherence)
    {
        const int length = 48000;
        const auto x = TestSignals::noise (length, 1), y = TestSignals::noise (length, 2);
        std::vector<float> half (x);

        for (auto& v : half)
            v *= 0.5f;

        const int frames = EarAnalysis::framesIn (length, 0, rate);
        const EarAnalysis same ({ x, x }, 0, frames, rate), quieter ({ x, half }, 0, frames, rate), apart ({ x, y }, 0, frames, rate);

        // Half the amplitude in one ear is 20 log10 2, about 6.02 dB. Coherence is normalised by
        // level, so the gain leaves it alone.
        EXPECT_NEAR (EarAnalysis::ildError (same, quieter), 20.0 * std::log10 (2.0), 1.0e-6);
        EXPECT_NEAR (EarAnalysis::coherenceError (same, quieter), 0.0, 1.0e-9);
        // Independent ears: the estimate over a segment's few bins and frames stays well below 1.
        EXPECT_GT (EarAnalysis::coherenceError (same, apart), 0.8);

        for (const double c : same.longTermCoherence())
            EXPECT_NEAR (c, 1.0, 1.0e-9);

        // The noise lasts one second (48000 samples at 48 kHz); a finite average brings
        // independent ears near 0 but not to it, hence a bound.
        for (const double c : apart.longTermCoherence())
            EXPECT_LT (c, 0.2);
    }

} // namespace
} // namespace corvane::evaluation
