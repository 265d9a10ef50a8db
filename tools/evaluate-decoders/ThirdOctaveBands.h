// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <complex>
#include <vector>

namespace corvane::evaluation
{

/** Third-octave bands (1 kHz * 2^(n/3), edges a sixth of an octave either side) over the bins of
    a real FFT, those below the Nyquist frequency: band powers and cross-spectra of spectra. */
class ThirdOctaveBands
{
public:
    ThirdOctaveBands (int fftSize, double sampleRate, double low, double high);

    size_t size() const noexcept { return centres.size(); }
    double centre (size_t band) const noexcept { return centres[band]; }

    /** Sum of |x|^2 per band. */
    std::vector<double> powers (const std::complex<double>* spectrum) const;

    /** Sum of a conj(b) per band. */
    std::vector<std::complex<double>> cross (const std::complex<double>* a, const std::complex<double>* b) const;

private:
    std::vector<double> centres;
    std::vector<int> first, end; // bins [first, end) per band
};

} // namespace corvane::evaluation
