// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <complex>
#include <vector>

namespace corvane::monitor
{

/** A double-precision complex FFT of one power-of-two size (iterative radix 2).

    Ours rather than a library's: the filter design may run in a forked child process, where a
    planner's lock could be held by a thread that no longer exists.
*/
class ComplexFft
{
public:
    /** size: a power of two, at least 1. */
    explicit ComplexFft (int size);

    int size() const noexcept { return n; }

    /** In place, X[k] = sum x[t] e^(-2 pi i k t / n). */
    void forward (std::complex<double>* data) const noexcept { transform (data, false); }

    /** In place, x[t] = sum X[k] e^(+2 pi i k t / n), not scaled. */
    void inverse (std::complex<double>* data) const noexcept { transform (data, true); }

    static bool isPowerOfTwo (int value) noexcept { return value > 0 && (value & (value - 1)) == 0; }

private:
    void transform (std::complex<double>* data, bool backwards) const noexcept;

    int n;
    std::vector<int> reversed;
    std::vector<double> cosines, sines; // of -2 pi k / n, k < n/2 (sines: then negated)
};

} // namespace corvane::monitor
