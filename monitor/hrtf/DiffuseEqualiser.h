// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/FirstOrderFit.h"
#include "monitor/hrtf/MinimumPhase.h"
#include "monitor/hrtf/OctaveSmoother.h"
#include "monitor/hrtf/RealFft.h"

#include <array>
#include <atomic>
#include <vector>

namespace corvane::monitor
{

/** Cuts designed filters to length, through one minimum-phase equaliser common to all of them
    (it changes no interaural difference) that gives their decode a target diffuse field.

    The equaliser is refined on the cut filters, whose low end the cutting changes: each round
    cuts, measures the decode's third-octave-smoothed diffuse field and corrects the gain by the
    ratio to the target.

    An ear's decoded diffuse power at a bin is F^H Q F, F its four filters there and Q the
    solid-angle-weighted sum of the encoder gains' outer products over the directions (and their
    mirror images, for an ear that decodes both): the same as decoding every direction, at the
    cost of 4 filters instead of thousands of directions.
*/
class DiffuseEqualiser
{
public:
    using Matrix = std::array<double, 16>;
    using Impulses = std::array<std::vector<double>, 4>;

    /** taps: the filters' length; fade: the samples of the half-Hann fade-out at their end. */
    DiffuseEqualiser (int fftSize, double sampleRate, int taps, int fade);

    /** ears: each ear's filters per bin, and its Q; target: the smoothed diffuse power the decode
        should have. Empty when cancel was set. */
    std::vector<Impulses> apply (const std::vector<const std::vector<FirstOrderFit::Bin>*>& ears,
                                 const std::vector<Matrix>& q,
                                 const std::vector<double>& target,
                                 int iterations,
                                 const std::atomic<bool>* cancel);

    /** The filters times eq, back in time, cut to length with the fade. */
    Impulses truncate (const std::vector<FirstOrderFit::Bin>& spectrum, const std::vector<std::complex<double>>& eq);

private:
    int taps;
    std::vector<double> fadeOut;
    RealFft fft;
    MinimumPhase minimumPhase;
    OctaveSmoother smoother;
    std::vector<std::complex<double>> bins;
    std::vector<double> samples;
};

} // namespace corvane::monitor
