// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/ComplexFft.h"

#include <complex>
#include <vector>

namespace corvane::monitor
{

/** The FFT of real signals of one power-of-two size n: n/2 + 1 bins, through a complex FFT of
    half the size. The conventions are the usual numerical ones: the forward transform is not
    scaled, the inverse is scaled by 1/n and ignores the imaginary parts of the first and last
    bins.

    Not thread-safe (it keeps a work buffer): one per thread.
*/
class RealFft
{
public:
    /** size: a power of two, at least 2. */
    explicit RealFft (int size);

    int size() const noexcept { return n; }
    int bins() const noexcept { return n / 2 + 1; }

    /** length samples of input, zero-padded to the size or cut to it. */
    void forward (const double* input, int length, std::complex<double>* spectrum) noexcept;
    void forward (const float* input, int length, std::complex<double>* spectrum) noexcept;

    /** bins() bins in, size() samples out. */
    void inverse (const std::complex<double>* spectrum, double* output) noexcept;

private:
    void finishForward (std::complex<double>* spectrum) noexcept;

    int n;
    ComplexFft half;
    std::vector<std::complex<double>> work;
    std::vector<std::complex<double>> twiddles; // e^(-2 pi i k / n), k <= n/4
};

} // namespace corvane::monitor
