// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/RealFft.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

RealFft::RealFft (int size)
    : n (size)
    , half (size / 2)
    , work ((size_t) (size / 2))
{
    const double pi = 3.14159265358979323846;
    twiddles.resize ((size_t) (n / 2 + 1));

    for (int k = 0; k <= n / 2; ++k)
    {
        const double angle = -2.0 * pi * k / n;
        twiddles[(size_t) k] = { std::cos (angle), std::sin (angle) };
    }
}

namespace
{
    template<typename Sample>
    void pack (const Sample* input, int length, int n, std::complex<double>* work) noexcept
    {
        const int used = std::min (length, n);

        for (int m = 0; m < n / 2; ++m)
        {
            const double even = 2 * m < used ? (double) input[2 * m] : 0.0;
            const double odd = 2 * m + 1 < used ? (double) input[2 * m + 1] : 0.0;
            work[m] = { even, odd };
        }
    }
} // namespace

void RealFft::forward (const double* input, int length, std::complex<double>* spectrum) noexcept
{
    pack (input, length, n, work.data());
    finishForward (spectrum);
}

void RealFft::forward (const float* input, int length, std::complex<double>* spectrum) noexcept
{
    pack (input, length, n, work.data());
    finishForward (spectrum);
}

void RealFft::finishForward (std::complex<double>* spectrum) noexcept
{
    half.forward (work.data());
    const int h = n / 2;

    // The even samples' transform E and the odd ones' O from z = even + i odd, then
    // X[k] = E[k] + e^(-2 pi i k / n) O[k].
    for (int k = 0; k <= h; ++k)
    {
        const auto zk = work[(size_t) (k % h)];
        const auto zc = std::conj (work[(size_t) ((h - k) % h)]);
        const auto even = 0.5 * (zk + zc);
        const auto odd = std::complex<double> (0.0, -0.5) * (zk - zc);
        const auto w = twiddles[(size_t) k];
        spectrum[k] = { even.real() + w.real() * odd.real() - w.imag() * odd.imag(),
                        even.imag() + w.real() * odd.imag() + w.imag() * odd.real() };
    }
}

void RealFft::inverse (const std::complex<double>* spectrum, double* output) noexcept
{
    const int h = n / 2;

    for (int k = 0; k < h; ++k)
    {
        auto xk = spectrum[k];
        auto xc = std::conj (spectrum[h - k]);

        if (k == 0)
        {
            xk = xk.real();
            xc = xc.real();
        }

        const auto even = xk + xc;
        const auto w = std::conj (twiddles[(size_t) k]);
        const auto diff = xk - xc;
        const std::complex<double> odd { diff.real() * w.real() - diff.imag() * w.imag(),
                                         diff.real() * w.imag() + diff.imag() * w.real() };
        // Z = E + i O, E and O at twice their scale; the half-size inverse then needs 1/n.
        work[(size_t) k] = { even.real() - odd.imag(), even.imag() + odd.real() };
    }

    half.inverse (work.data());
    const double scale = 1.0 / n;

    for (int m = 0; m < h; ++m)
    {
        output[2 * m] = work[(size_t) m].real() * scale;
        output[2 * m + 1] = work[(size_t) m].imag() * scale;
    }
}

} // namespace corvane::monitor
