// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/MinimumPhase.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

MinimumPhase::MinimumPhase (int fftSize)
    : fft (fftSize)
    , logSpectrum ((size_t) fft.bins())
    , cepstrum ((size_t) fftSize)
{
}

void MinimumPhase::spectrum (const double* magnitude, std::complex<double>* result)
{
    const int n = fft.size();

    for (int k = 0; k < fft.bins(); ++k)
        logSpectrum[(size_t) k] = std::log (std::max (magnitude[k], 1.0e-9));

    fft.inverse (logSpectrum.data(), cepstrum.data());

    // Causal: the negative quefrencies folded onto the positive ones.
    for (int i = 1; i < n / 2; ++i)
        cepstrum[(size_t) i] *= 2.0;

    std::fill (cepstrum.begin() + n / 2 + 1, cepstrum.end(), 0.0);
    fft.forward (cepstrum.data(), n, result);

    for (int k = 0; k < fft.bins(); ++k)
        result[k] = std::exp (result[k]);
}

} // namespace corvane::monitor
