// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MixtureEvaluation.h"

#include "EarAnalysis.h"

#include <cmath>

namespace corvane::evaluation
{

using monitor::HrtfSet;

namespace
{
    // A source of unit RMS: speech-like or steady noise. The layouts give each source its own
    // seed, 1 to 7, so that no two of them ask for the same signal.
    struct Source
    {
        bool speech;
        double azimuth; // degrees, positive to the left
        unsigned seed;
    };

    struct Layout
    {
        const char* name;
        std::vector<Source> sources;
    };
} // namespace

// Builds ten scenes: three layouts, each without a diffuse field, with one at -6 dB and with one
// at 0 dB, then the diffuse field alone. The diffuse field is rendered once and each layout's
// sources once; the scenes are scaled sums of these, which saves repeating the convolutions.
MixtureEvaluation::MixtureEvaluation (const HrtfSet& set, double seconds)
    : reference (set)
    , length ((int) std::lround (seconds * set.sampleRate))
{
    const Layout layouts[] = {
        { "two noises at +-60", { { false, 60.0, 1 }, { false, -60.0, 2 } } },
        { "speech at 30, noise at -110", { { true, 30.0, 3 }, { false, -110.0, 4 } } },
        { "three sources (speech 0, noise 90, noise -135)", { { true, 0.0, 5 }, { false, 90.0, 6 }, { false, -135.0, 7 } } },
    };

    FieldRender diffuse (reference, length);
    diffuse.addDiffuse (1000);

    for (const auto& layout : layouts)
    {
        FieldRender sources (reference, length);
        bool steady = true;

        for (const auto& source : layout.sources)
        {
            const auto signal = source.speech ? TestSignals::speechLike (length, set.sampleRate, source.seed) : TestSignals::noise (length, source.seed);
            sources.add (signal, FieldRender::nearestDirection (reference, source.azimuth, 0.0), 1.0);
            // One speech source makes the whole layout unsteady, as the pauses in speech would
            // count as fluctuation. The report's artefact table lists only the steady scenes.
            steady = steady && !source.speech;
        }

        // -1000 stands for no diffuse field: being below -100 it clears hasDiffuse, and nothing is
        // mixed in.
        for (const double db : { -1000.0, -6.0, 0.0 })
        {
            Scene scene;
            scene.hasDiffuse = db > -100.0;
            scene.diffuseDb = db;
            scene.steady = steady;
            scene.name = layout.name + std::string (scene.hasDiffuse ? (db == 0.0 ? ", diffuse 0 dB" : ", diffuse -6 dB") : "");
            scene.field = std::make_unique<FieldRender> (reference, length);
            scene.field->mix (sources, 1.0);

            // Each source has unit power, so their sum is taken as the number of sources, and the
            // diffuse field of unit power is scaled to lie db below that. Two sources at -6 dB
            // give sqrt (0.251 * 2), a gain of about 0.71; three at 0 dB give sqrt (3), about
            // 1.73.
            if (scene.hasDiffuse)
                scene.field->mix (diffuse, std::sqrt (std::pow (10.0, db / 10.0) * (double) layout.sources.size()));

            sceneList.push_back (std::move (scene));
        }
    }

    Scene alone;
    alone.name = "diffuse field alone";
    alone.hasDiffuse = true;
    // The report finds the scene for its diffuse table by this flag, not by name or position.
    alone.hasSources = false;
    alone.steady = true;
    alone.field = std::make_unique<FieldRender> (reference, length);
    alone.field->mix (diffuse, 1.0);
    sceneList.push_back (std::move (alone));
}

int MixtureEvaluation::offset() const noexcept
{
    // Past the first 50 ms, where the decoders' and the ideal's histories fill.
    return (int) (0.05 * reference.sampleRate);
}

int MixtureEvaluation::alignment (DecoderUnderTest& decoder) const
{
    // The lag that best matches the decoder's frontal plane wave (both ears summed) with the set's.
    const int front = FieldRender::nearestDirection (reference, 0.0, 0.0);
    // Room for the HRIR's length and the decoder's reported latency. With 256 taps and a latency
    // of 100, span is 356, the render is 712 samples long and lags from -256 to 355 are tried.
    const int span = reference.taps + decoder.latencySamples();
    FieldRender impulse (reference, 1);
    impulse.add ({ 1.0f }, front, 1.0);
    const auto out = decoder.render (impulse.bformat(), 2 * span);
    const auto& ideal = impulse.ideal();
    int best = 0;
    double bestSum = -1.0e300;

    // Negative lags are tried too, since a decoder's filters may peak earlier than the set's
    // responses do.
    for (int lag = -reference.taps; lag < span; ++lag)
    {
        double sum = 0.0;

        for (size_t i = 0; i < ideal[0].size(); ++i)
        {
            const long j = (long) i + lag;

            // Samples outside the decoder's render count as silence.
            if (j >= 0 && j < (long) out[0].size())
                sum += ((double) ideal[0][i] + ideal[1][i]) * ((double) out[0][(size_t) j] + out[1][(size_t) j]);
        }

        // The signed sum is compared, so a match of inverted polarity does not win. Among equal
        // sums the smallest lag stays.
        if (sum > bestSum)
            bestSum = sum, best = lag;
    }

    return best;
}

// Finds the decoder's lag once, then compares the same stretch of signal in every scene, with the
// decoder's frames shifted by that lag.
std::vector<MixtureEvaluation::Figures> MixtureEvaluation::measure (DecoderUnderTest& decoder) const
{
    const int lag = alignment (decoder);
    // A late decoder needs as many more samples as it lags for its last frames to exist.
    const int total = length + reference.taps + std::max (lag, 0);
    // With a negative lag the ideal's start moves on, so that the decoder's, at start + lag, is
    // still offset(). At 48 kHz a lag of -20 gives 2420 for the ideal and 2400 for the decoder; a
    // lag of 300 gives 2400 and 2700.
    const int start = offset() + std::max (-lag, 0);
    const int frames = EarAnalysis::framesIn (length, start, reference.sampleRate);
    std::vector<Figures> result;

    for (const auto& scene : sceneList)
    {
        const auto out = decoder.render (scene.field->bformat(), total);
        const EarAnalysis ideal (scene.field->ideal(), start, frames, reference.sampleRate);
        const EarAnalysis decoded (out, start + lag, frames, reference.sampleRate);
        Figures figures;
        figures.lag = lag;
        figures.ildError = EarAnalysis::ildError (ideal, decoded);
        figures.coherenceError = EarAnalysis::coherenceError (ideal, decoded);
        figures.fluctuation = decoded.fluctuation();
        figures.diffusePowers = decoded.longTermPowers();
        figures.diffuseCoherence = decoded.longTermCoherence();
        result.push_back (figures);
    }

    return result;
}

// Fills in only the fluctuation and the long-term figures; the errors and the lag stay 0, as the
// ideal is what they are measured against.
std::vector<MixtureEvaluation::Figures> MixtureEvaluation::measureIdeal() const
{
    std::vector<Figures> result;
    const int frames = EarAnalysis::framesIn (length, offset(), reference.sampleRate);

    for (const auto& scene : sceneList)
    {
        const EarAnalysis ideal (scene.field->ideal(), offset(), frames, reference.sampleRate);
        Figures figures;
        figures.fluctuation = ideal.fluctuation();
        figures.diffusePowers = ideal.longTermPowers();
        figures.diffuseCoherence = ideal.longTermCoherence();
        result.push_back (figures);
    }

    return result;
}

std::vector<double> MixtureEvaluation::bandCentres() const
{
    // One silent sample and no frames are enough, as only the band centres are wanted. They come
    // from the class that measures the band powers, so both follow the same order.
    return EarAnalysis ({ std::vector<float> (1), std::vector<float> (1) }, 0, 0, reference.sampleRate).centres();
}

} // namespace corvane::evaluation
