// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/RealFft.h"

#include <complex>
#include <vector>

namespace corvane::monitor
{

/** The minimum-phase spectrum of a magnitude response on a real FFT's bins, by folding the
    real cepstrum (magnitudes below 1e-9 are taken as 1e-9). */
class MinimumPhase
{
public:
    explicit MinimumPhase (int fftSize);

    /** bins magnitudes in, bins complex values out. */
    void spectrum (const double* magnitude, std::complex<double>* result);

private:
    RealFft fft;
    std::vector<std::complex<double>> logSpectrum;
    std::vector<double> cepstrum;
};

} // namespace corvane::monitor
