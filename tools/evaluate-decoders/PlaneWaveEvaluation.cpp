// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlaneWaveEvaluation.h"

#include "ThirdOctaveBands.h"

#include "monitor/hrtf/AmbixGains.h"
#include "monitor/hrtf/DecoderMeasures.h"
#include "monitor/hrtf/RealFft.h"
#include "monitor/hrtf/SolidAngleWeights.h"

#include <cmath>

namespace corvane::evaluation
{

using monitor::HrtfSet;

// The decoder's responses are rendered as long as the FFT of the measures. The reference is
// analysed once here, after the weights are set because analyse() reads them, and serves every
// later measure().
PlaneWaveEvaluation::PlaneWaveEvaluation (const HrtfSet& set)
    : reference (set)
    , length (monitor::DecoderMeasures (set.sampleRate).fftSize())
    , weights (monitor::SolidAngleWeights::compute (set.azimuth, set.elevation).weights)
{
    referenceFigures = analyse (reference);
}

// Returns the decoder's responses in the shape of an HRTF set with the reference's directions in
// the same order. analyse() can then treat decoder and reference alike, and measure() can pair
// them by index.
HrtfSet PlaneWaveEvaluation::planeWaves (DecoderUnderTest& decoder) const
{
    HrtfSet ears;
    ears.sampleRate = reference.sampleRate;
    ears.taps = length;
    ears.azimuth = reference.azimuth;
    ears.elevation = reference.elevation;
    ears.responses.resize ((size_t) ears.numDirections() * 2 * (size_t) length);

    for (int d = 0; d < ears.numDirections(); ++d)
    {
        const auto g = monitor::ambixGains (ears.azimuth[(size_t) d], ears.elevation[(size_t) d]);
        Bformat impulse;

        // A plane-wave impulse is a single sample per channel, the direction's ambisonic gain.
        for (size_t c = 0; c < 4; ++c)
            impulse[c] = { (float) g[c] };

        // The render runs on past that one sample to catch the filters' tail; whatever comes after
        // length samples is left out of the measures.
        const auto out = decoder.render (impulse, length);

        for (int ear = 0; ear < 2; ++ear)
            std::copy (out[(size_t) ear].begin(), out[(size_t) ear].end(), ears.response (d, ear));
    }

    return ears;
}

// Works in two passes, because a direction's spectrum is set against the diffuse field of all
// directions, which is complete only after the first pass.
std::vector<PlaneWaveEvaluation::PerDirection> PlaneWaveEvaluation::analyse (const HrtfSet& ears) const
{
    monitor::DecoderMeasures measures (ears.sampleRate);
    monitor::RealFft fft (measures.fftSize());
    const ThirdOctaveBands bands (fft.size(), ears.sampleRate, 100.0, 16000.0);
    std::vector<std::complex<double>> spectrum ((size_t) fft.bins());
    std::vector<PerDirection> result ((size_t) ears.numDirections());
    std::vector<std::array<std::vector<double>, 2>> powers ((size_t) ears.numDirections());
    std::vector<double> diffuse (bands.size(), 0.0);

    for (int d = 0; d < ears.numDirections(); ++d)
    {
        const float* left = ears.response (d, HrtfSet::left);
        const float* right = ears.response (d, HrtfSet::right);
        result[(size_t) d].itd = measures.itd (left, right, ears.taps);
        result[(size_t) d].ild = measures.ild (left, right, ears.taps);

        for (int ear = 0; ear < 2; ++ear)
        {
            fft.forward (ears.response (d, ear), ears.taps, spectrum.data());
            powers[(size_t) d][(size_t) ear] = bands.powers (spectrum.data());

            // Weighted by the direction's share of the sphere, with the ears averaged. Two
            // directions of weight 0.5 with ear powers 4 and 2, and 1 and 1, give 1 + 0.5 + 0.25 +
            // 0.25 = 2.
            for (size_t b = 0; b < bands.size(); ++b)
                diffuse[b] += weights[(size_t) d] * 0.5 * powers[(size_t) d][(size_t) ear][b];
        }
    }

    // In that example the ear with power 4 gets 10 log10 (4 / 2), or +3.01 dB. A gain common to
    // all directions cancels out here, so a decoder that is merely louder shows no colouration.
    for (int d = 0; d < ears.numDirections(); ++d)
        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t b = 0; b < bands.size(); ++b)
                result[(size_t) d].dtf[ear].push_back (10.0 * std::log10 (powers[(size_t) d][ear][b] / diffuse[b]));

    return result;
}

std::vector<PlaneWaveEvaluation::Ring> PlaneWaveEvaluation::measure (DecoderUnderTest& decoder)
{
    const auto decoded = analyse (planeWaves (decoder));
    std::vector<Ring> rings;

    for (const double elevation : ringElevations)
    {
        Ring ring;
        ring.elevation = elevation;
        // Counted apart, since the two errors run over different bands and the colouration over
        // both ears as well: three directions of 10 bands add 60 to dtfCount.
        size_t ildCount = 0, dtfCount = 0;

        for (size_t d = 0; d < decoded.size(); ++d)
        {
            // The tolerance takes in rounded angles: 39.995 belongs to the ring at 40 degrees,
            // 39.9 does not.
            if (std::abs (reference.elevation[d] - elevation) > 0.01)
                continue;

            const auto &a = decoded[d], &b = referenceFigures[d];
            ++ring.directions;
            ring.itdError += std::abs (a.itd - b.itd);

            for (size_t band = 0; band < a.ild.size(); ++band, ++ildCount)
                ring.ildError += std::abs (a.ild[band] - b.ild[band]);

            for (size_t ear = 0; ear < 2; ++ear)
                for (size_t band = 0; band < a.dtf[ear].size(); ++band, ++dtfCount)
                    ring.colourationError += std::abs (a.dtf[ear][band] - b.dtf[ear][band]);
        }

        // An elevation that the set lacks yields no ring, which also avoids dividing by zero. A
        // ring's index therefore need not match ringElevations, and callers go by its elevation.
        if (ring.directions == 0)
            continue;

        ring.itdError /= ring.directions;
        ring.ildError /= (double) ildCount;
        ring.colourationError /= (double) dtfCount;
        rings.push_back (ring);
    }

    return rings;
}

} // namespace corvane::evaluation
