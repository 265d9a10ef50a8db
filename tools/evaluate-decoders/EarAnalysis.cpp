// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EarAnalysis.h"

#include "ThirdOctaveBands.h"

#include "monitor/hrtf/RealFft.h"

#include <cmath>

namespace corvane::evaluation
{

namespace
{
    // Cuts a pair of ear signals into windowed, half-overlapping frames and keeps only each
    // frame's band powers and left-right cross-spectrum. The constructor does all the transforms,
    // and the measures of level difference, coherence and fluctuation are computed from those
    // tables. Comparisons pair frames by index, so each render needs the offset that lines it up
    // with the other.
    constexpr double pi = 3.14159265358979323846;

    // Band-frames quieter than this share of the band's mean power are left out (a pause).
    constexpr double quietShare = 1.0e-4;
} // namespace

int EarAnalysis::framesIn (int length, int offset, double sampleRate) noexcept
{
    const int size = frameSize (sampleRate), hop = size / 2;
    // Counts whole frames only: 48000 samples at 48 kHz from offset 0 give (48000 - 1024) / 512 +
    // 1 = 92, the remainder being dropped.
    return length - offset < size ? 0 : (length - offset - size) / hop + 1;
}

EarAnalysis::EarAnalysis (const Ears& ears, int offset, int frames, double sampleRate)
{
    const int size = frameSize (sampleRate), hop = size / 2;
    monitor::RealFft fft (size);
    const ThirdOctaveBands bands (size, sampleRate, 250.0, 16000.0);

    for (size_t b = 0; b < bands.size(); ++b)
        bandCentres.push_back (bands.centre (b));

    std::vector<double> window ((size_t) size), samples ((size_t) size);

    // The half-sample shift makes the window symmetric, and copies half a frame apart add up to
    // exactly one.
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / size);

    std::vector<std::complex<double>> spectra[2] = { std::vector<std::complex<double>> ((size_t) fft.bins()), std::vector<std::complex<double>> ((size_t) fft.bins()) };

    for (int f = 0; f < frames; ++f)
    {
        const int start = offset + f * hop;

        for (size_t ear = 0; ear < 2; ++ear)
        {
            for (int i = 0; i < size; ++i)
            {
                // Indices past the end of the signal read as zero, so a frame that runs over it is
                // padded rather than refused.
                const size_t index = (size_t) (start + i);
                samples[(size_t) i] = window[(size_t) i] * (index < ears[ear].size() ? ears[ear][index] : 0.0f);
            }

            fft.forward (samples.data(), size, spectra[ear].data());
        }

        left.push_back (bands.powers (spectra[0].data()));
        right.push_back (bands.powers (spectra[1].data()));
        crossLR.push_back (bands.cross (spectra[0].data(), spectra[1].data()));
    }
}

double EarAnalysis::ildError (const EarAnalysis& a, const EarAnalysis& b)
{
    const auto meanA = a.longTermPowers();
    double sum = 0.0;
    size_t count = 0;

    for (size_t f = 0; f < a.left.size() && f < b.left.size(); ++f)
    {
        for (size_t band = 0; band < a.bandCentres.size(); ++band)
        {
            // A limit just under 1 kHz still admits a band whose computed centre falls slightly
            // below 1000 Hz.
            if (a.bandCentres[band] < 990.0)
                continue;

            // 40 dB below the band's mean in a. Only a decides what is skipped, so a band that b
            // renders too quietly still counts as an error.
            const double floor = quietShare * meanA[band];

            if (a.left[f][band] < floor || a.right[f][band] < floor)
                continue;

            const double ildA = 10.0 * std::log10 (a.left[f][band] / a.right[f][band]);
            const double ildB = 10.0 * std::log10 (std::max (b.left[f][band], 1.0e-30) / std::max (b.right[f][band], 1.0e-30));
            sum += std::abs (ildA - ildB);
            ++count;
        }
    }

    return count == 0 ? 0.0 : sum / (double) count;
}

double EarAnalysis::coherenceError (const EarAnalysis& a, const EarAnalysis& b)
{
    // The cross-spectrum is summed as complex numbers before its magnitude is taken, so phases
    // that change between frames cancel. Two frames of power 1 at each ear with cross terms 1 and
    // -1 give 0; with 1 and 1 they give 1.
    const auto coherence = [] (const EarAnalysis& e, size_t first, size_t band)
    {
        double pl = 0.0, pr = 0.0;
        std::complex<double> c;

        for (size_t f = first; f < first + segmentFrames; ++f)
            pl += e.left[f][band], pr += e.right[f][band], c += e.crossLR[f][band];

        return pl > 0.0 && pr > 0.0 ? std::abs (c) / std::sqrt (pl * pr) : 0.0;
    };

    const size_t frames = std::min (a.left.size(), b.left.size());
    double sum = 0.0;
    size_t count = 0;

    // Segments do not overlap and an incomplete last one is left out: 20 frames make two segments
    // and leave 4 unused.
    for (size_t first = 0; first + segmentFrames <= frames; first += segmentFrames)
        for (size_t band = 0; band < a.bandCentres.size(); ++band, ++count)
            sum += std::abs (coherence (a, first, band) - coherence (b, first, band));

    return count == 0 ? 0.0 : sum / (double) count;
}

double EarAnalysis::fluctuation() const
{
    const auto mean = longTermPowers();
    double sum = 0.0;
    size_t count = 0;

    for (const auto* ear : { &left, &right })
    {
        for (size_t f = 1; f < ear->size(); ++f)
        {
            for (size_t band = 0; band < bandCentres.size(); ++band)
            {
                const double now = (*ear)[f][band], before = (*ear)[f - 1][band];

                // Both frames must be loud enough, so the steps into and out of a pause do not
                // count as fluctuation.
                if (now < quietShare * mean[band] || before < quietShare * mean[band])
                    continue;

                // The absolute value makes rises and falls add up: power going from 1 to 2 and
                // back counts about 3 dB twice.
                sum += std::abs (10.0 * std::log10 (now / before));
                ++count;
            }
        }
    }

    return count == 0 ? 0.0 : sum / (double) count;
}

std::vector<double> EarAnalysis::longTermCoherence() const
{
    std::vector<double> result;

    for (size_t band = 0; band < bandCentres.size(); ++band)
    {
        double pl = 0.0, pr = 0.0;
        std::complex<double> c;

        for (size_t f = 0; f < left.size(); ++f)
            pl += left[f][band], pr += right[f][band], c += crossLR[f][band];

        result.push_back (pl > 0.0 && pr > 0.0 ? std::abs (c) / std::sqrt (pl * pr) : 0.0);
    }

    return result;
}

std::vector<double> EarAnalysis::longTermPowers() const
{
    std::vector<double> result (bandCentres.size(), 0.0);

    // Dividing inside the loop makes the sum a mean over frames, and with no frames the zeros are
    // returned without a division.
    for (size_t f = 0; f < left.size(); ++f)
        for (size_t band = 0; band < result.size(); ++band)
            result[band] += 0.5 * (left[f][band] + right[f][band]) / (double) left.size();

    return result;
}

} // namespace corvane::evaluation
