// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DecoderUnderTest.h"

#include "monitor/hrtf/HrtfSet.h"
#include "monitor/hrtf/RealFft.h"

#include <complex>
#include <vector>

namespace corvane::evaluation
{

/** Plane waves from the set's directions, both as the B-format a decoder is given and as their
    ideal render: each signal convolved with the (equalised) HRIRs of its direction. */
class FieldRender
{
public:
    /** signalLength: the length of the signals added; the ideal render is longer by the taps. */
    FieldRender (const monitor::HrtfSet& reference, int signalLength);

    void add (const std::vector<float>& signal, int direction, double gain);

    /** Adds another render (of the same set and length), scaled. */
    void mix (const FieldRender& other, double gain);

    /** A diffuse field of unit power at W: independent noises from every direction of the set,
        each weighted by its share of the sphere. */
    void addDiffuse (unsigned seed);

    const Bformat& bformat() const noexcept { return input; }
    const Ears& ideal() const noexcept { return ears; }

    /** The set's direction nearest to one in degrees. */
    static int nearestDirection (const monitor::HrtfSet& set, double azimuth, double elevation);

private:
    const monitor::HrtfSet& reference;
    int length;
    monitor::RealFft fft;
    Bformat input;
    Ears ears;
    std::vector<std::complex<double>> block, hrtf[2];
    std::vector<double> output;
};

/** Deterministic test signals of unit RMS. */
struct TestSignals
{
    static std::vector<float> noise (int length, unsigned seed);

    /** Noise tilted like speech's long-term spectrum, in syllables (about 4 a second) and phrases
        with pauses between them. */
    static std::vector<float> speechLike (int length, double sampleRate, unsigned seed);
};

} // namespace corvane::evaluation
