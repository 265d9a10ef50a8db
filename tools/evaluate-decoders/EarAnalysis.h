// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DecoderUnderTest.h"

#include <complex>
#include <vector>

namespace corvane::evaluation
{

/** Short-time third-octave analysis of two ear signals: Hann frames of about 21 ms, half
    overlapping, bands from 250 Hz to 16 kHz. Two renders of the same scene (one delayed by lag)
    are compared frame by frame. */
class EarAnalysis
{
public:
    EarAnalysis (const Ears& ears, int offset, int frames, double sampleRate);

    static int frameSize (double sampleRate) noexcept { return sampleRate > 48000.0 ? 2048 : 1024; }

    /** How many frames fit from offset on, in signals of length samples. */
    static int framesIn (int length, int offset, double sampleRate) noexcept;

    /** Mean |ILD a - ILD b| over frames and the bands from 1 kHz, dB. */
    static double ildError (const EarAnalysis& a, const EarAnalysis& b);

    /** Mean |coherence a - coherence b| over segments of 8 frames (about 100 ms) and bands. */
    static double coherenceError (const EarAnalysis& a, const EarAnalysis& b);

    /** Mean |level change| of each band at each ear from one frame to the next, dB. */
    double fluctuation() const;

    /** Long-term power per band, the ears averaged. */
    std::vector<double> longTermPowers() const;

    /** Interaural coherence per band over the whole signal. */
    std::vector<double> longTermCoherence() const;

    const std::vector<double>& centres() const noexcept { return bandCentres; }

    static constexpr int segmentFrames = 8;

private:
    std::vector<double> bandCentres;
    std::vector<std::vector<double>> left, right;           // [frame][band]
    std::vector<std::vector<std::complex<double>>> crossLR; // [frame][band]
};

} // namespace corvane::evaluation
