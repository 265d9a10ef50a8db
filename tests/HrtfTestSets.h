// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// HRTF sets for the filter design's tests and benchmark: the KEMAR set Debian ships, variants of
// it, and a rigid-sphere head with known interaural differences.

#include "monitor/hrtf/DecoderMeasures.h"
#include "monitor/hrtf/HrtfSet.h"
#include "monitor/hrtf/RealFft.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace corvane::monitor::test
{

constexpr double pi = 3.14159265358979323846;
inline const char* const kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

/** The KEMAR set as the file holds it (positions in spherical degrees, Data.IR M x 2 x N); empty
    when it cannot be read. */
inline HrtfSet loadKemar()
{
    int error = 0;
    MYSOFA_HRTF* file = mysofa_load (kemarPath, &error);
    HrtfSet set;

    if (file == nullptr)
        return set;

    if (error == MYSOFA_OK && file->R == 2 && file->DataSamplingRate.elements >= 1)
    {
        set.sampleRate = file->DataSamplingRate.values[0];
        set.taps = (int) file->N;
        set.name = "MIT KEMAR";

        for (unsigned m = 0; m < file->M; ++m)
        {
            set.azimuth.push_back (file->SourcePosition.values[3 * m]);
            set.elevation.push_back (file->SourcePosition.values[3 * m + 1]);
        }

        set.responses.assign (file->DataIR.values, file->DataIR.values + (size_t) file->M * 2 * file->N);
    }

    mysofa_free (file);
    return set;
}

/** The directions of the set that pass keep, with their responses. */
inline HrtfSet subset (const HrtfSet& set, const std::function<bool (double azimuth, double elevation)>& keep)
{
    HrtfSet result = set;
    result.azimuth.clear();
    result.elevation.clear();
    result.responses.clear();

    for (int d = 0; d < set.numDirections(); ++d)
    {
        if (!keep (set.azimuth[(size_t) d], set.elevation[(size_t) d]))
            continue;

        result.azimuth.push_back (set.azimuth[(size_t) d]);
        result.elevation.push_back (set.elevation[(size_t) d]);

        for (int ear = 0; ear < 2; ++ear)
            result.responses.insert (result.responses.end(), set.response (d, ear), set.response (d, ear) + set.taps);
    }

    return result;
}

/** n directions evenly spread over the sphere (a Fibonacci lattice), no responses. */
inline HrtfSet fibonacciDirections (int n)
{
    HrtfSet set;

    for (int i = 0; i < n; ++i)
    {
        const double z = 1.0 - (2.0 * i + 1.0) / n;
        const double azimuth = std::remainder (i * 180.0 * (3.0 - std::sqrt (5.0)), 360.0);
        set.azimuth.push_back (azimuth);
        set.elevation.push_back (std::asin (z) * 180.0 / pi);
    }

    return set;
}

/** Every direction of directions with the response of the source's direction nearest to it. */
inline HrtfSet nearestResponses (const HrtfSet& source, const HrtfSet& directions)
{
    HrtfSet set = directions;
    set.sampleRate = source.sampleRate;
    set.taps = source.taps;
    set.name = source.name;
    const auto unit = [] (double a, double e)
    {
        a *= pi / 180.0, e *= pi / 180.0;
        return std::array<double, 3> { std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e) };
    };

    for (int d = 0; d < directions.numDirections(); ++d)
    {
        const auto v = unit (directions.azimuth[(size_t) d], directions.elevation[(size_t) d]);
        int best = 0;
        double bestDot = -2.0;

        for (int s = 0; s < source.numDirections(); ++s)
        {
            const auto u = unit (source.azimuth[(size_t) s], source.elevation[(size_t) s]);

            if (const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; dot > bestDot)
                bestDot = dot, best = s;
        }

        for (int ear = 0; ear < 2; ++ear)
            set.responses.insert (set.responses.end(), source.response (best, ear), source.response (best, ear) + source.taps);
    }

    return set;
}

/** Responses made from spectra: each ear's spectrum on an FFT of size points, cut to taps. */
inline void fillFromSpectra (HrtfSet& set, int size, const std::function<std::complex<double> (int direction, int ear, double frequency)>& spectrum)
{
    RealFft fft (size);
    std::vector<std::complex<double>> bins ((size_t) fft.bins());
    std::vector<double> samples ((size_t) size);
    set.responses.assign ((size_t) set.numDirections() * 2 * (size_t) set.taps, 0.0f);

    for (int d = 0; d < set.numDirections(); ++d)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            for (int k = 0; k < fft.bins(); ++k)
                bins[(size_t) k] = spectrum (d, ear, k * set.sampleRate / size);

            fft.inverse (bins.data(), samples.data());
            std::copy (samples.begin(), samples.begin() + set.taps, set.response (d, ear));
        }
    }
}

/** The set with each direction's lagging ear delayed by the set's own ITD there once more
    (a fractional delay in the frequency domain): the ITD doubled. 64 taps longer, for room. */
inline HrtfSet withDoubledItd (const HrtfSet& set)
{
    DecoderMeasures measures (set.sampleRate);
    std::vector<double> itd;

    for (int d = 0; d < set.numDirections(); ++d)
        itd.push_back (measures.itd (set.response (d, HrtfSet::left), set.response (d, HrtfSet::right), set.taps));

    int size = 2;

    while (size < 2 * (set.taps + 64))
        size *= 2;

    RealFft fft (size);
    std::vector<std::vector<std::complex<double>>> spectra (2, std::vector<std::complex<double>> ((size_t) fft.bins()));
    HrtfSet result = set;
    result.taps = set.taps + 64;

    fillFromSpectra (result, size, [&, last = -1] (int d, int ear, double f) mutable
                     {
                         if (d != last)
                         {
                             for (int e = 0; e < 2; ++e)
                                 fft.forward (set.response (d, e), set.taps, spectra[(size_t) e].data());

                             last = d;
                         }

                         const int k = (int) std::lround (f * size / set.sampleRate);
                         // Positive: the left ear leads, so the right ear is the one to delay.
                         const bool lagging = itd[(size_t) d] > 0.0 ? ear == HrtfSet::right : ear == HrtfSet::left;
                         const double delay = lagging ? std::abs (itd[(size_t) d]) : 0.0;
                         return spectra[(size_t) ear][(size_t) k] * std::polar (1.0, -2.0 * pi * f * delay); });
    return result;
}

/** A rigid spherical head (radius 8.75 cm): each ear a delay (Woodworth's, so that the ITD is
    (a / c)(phi + sin phi) at lateral angle phi) and a one-pole, one-zero head-shadow filter that
    is 6 dB up at high frequencies facing the ear and about 11 dB down behind it.

    The left ear faces azimuth +90 degrees; rightEarAzimuth and rightGainDb let the head be
    lopsided. */
struct RigidSphere
{
    double rightEarAzimuth = -90.0;
    double rightGainDb = 0.0;

    static constexpr double radius = 0.0875, speedOfSound = 343.0;

    /** Seconds, positive when the left ear leads. */
    static double woodworthItd (double azimuth, double elevation)
    {
        const double lateral = std::asin (std::sin (azimuth * pi / 180.0) * std::cos (elevation * pi / 180.0));
        return radius / speedOfSound * (lateral + std::sin (lateral));
    }

    std::complex<double> ear (double azimuth, double elevation, int which, double frequency) const
    {
        const double earAzimuth = (which == HrtfSet::left ? 90.0 : rightEarAzimuth) * pi / 180.0;
        const double a = azimuth * pi / 180.0, e = elevation * pi / 180.0;
        const double cosine = std::cos (e) * std::cos (a - earAzimuth);
        const double theta = std::acos (std::clamp (cosine, -1.0, 1.0));
        const double aOverC = radius / speedOfSound;
        const double delay = 1.0e-3 + (theta < pi / 2 ? -aOverC * std::cos (theta) : aOverC * (theta - pi / 2));
        const double alpha = 1.05 + 0.95 * std::cos (theta / (150.0 * pi / 180.0) * pi);
        const double w = 2.0 * pi * frequency * aOverC / 2.0;
        const auto shadow = std::complex<double> (1.0, alpha * w) / std::complex<double> (1.0, w);
        const double gain = which == HrtfSet::right ? std::pow (10.0, rightGainDb / 20.0) : 1.0;
        return gain * shadow * std::polar (1.0, -2.0 * pi * frequency * delay);
    }

    /** The head's responses for the given directions at rate, 256 taps. */
    HrtfSet set (const HrtfSet& directions, double rate) const
    {
        HrtfSet result = directions;
        result.sampleRate = rate;
        result.taps = 256;
        result.name = "rigid sphere";
        fillFromSpectra (result, 1024, [&] (int d, int which, double f)
                         { return ear (result.azimuth[(size_t) d], result.elevation[(size_t) d], which, f); });
        return result;
    }
};

/** Directions on rings every 10 degrees of elevation from -80 to 90, about 5 degrees apart on
    each ring, mirror-symmetric. */
inline HrtfSet ringDirections()
{
    HrtfSet set;

    for (int e = -80; e <= 90; e += 10)
    {
        const int n = e == 90 ? 1 : std::max (4, (int) std::lround (72.0 * std::cos (e * pi / 180.0)));

        for (int i = 0; i < n; ++i)
        {
            set.azimuth.push_back (360.0 * i / n);
            set.elevation.push_back (e);
        }
    }

    return set;
}

} // namespace corvane::monitor::test
