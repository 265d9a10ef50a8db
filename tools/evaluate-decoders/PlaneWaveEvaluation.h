// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DecoderUnderTest.h"

#include "monitor/hrtf/HrtfSet.h"

#include <vector>

namespace corvane::evaluation
{

/** Single plane waves from every direction of the set, rendered through a decoder and measured
    against the set's own responses (at the rate, equalised as the design is): per ring (the
    horizontal plane and +-40 degrees), the mean absolute ITD error (GCC-PHAT), ILD error (1-16 kHz
    third octaves) and directional colouration: each direction's third-octave spectrum (100 Hz-16
    kHz, each ear) over the diffuse field of all rendered directions, against the same of the set. */
class PlaneWaveEvaluation
{
public:
    struct Ring
    {
        double elevation = 0.0;
        int directions = 0;
        double itdError = 0.0; // seconds
        double ildError = 0.0, colourationError = 0.0;
    };

    /** reference: the set at the rate, equalised. */
    explicit PlaneWaveEvaluation (const monitor::HrtfSet& reference);

    std::vector<Ring> measure (DecoderUnderTest& decoder);

    /** The decoder's response to a plane-wave impulse from each of the set's directions. */
    monitor::HrtfSet planeWaves (DecoderUnderTest& decoder) const;

    static constexpr double ringElevations[] = { 0.0, 40.0, -40.0 };

private:
    struct PerDirection
    {
        double itd = 0.0;
        std::vector<double> ild;
        std::array<std::vector<double>, 2> dtf; // dB per band, each ear
    };

    std::vector<PerDirection> analyse (const monitor::HrtfSet& ears) const;

    const monitor::HrtfSet& reference;
    int length = 0;
    std::vector<double> weights;
    std::vector<PerDirection> referenceFigures;
};

} // namespace corvane::evaluation
