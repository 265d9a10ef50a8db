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

// Both on the doubles themselves (std::complex is laid out as two), as ComplexFft is.

void RealFft::finishForward (std::complex<double>* spectrum) noexcept
{
    half.forward (work.data());
    const int h = n / 2;
    const auto* z = reinterpret_cast<const double*> (work.data());
    auto* out = reinterpret_cast<double*> (spectrum);
    const auto* w = reinterpret_cast<const double*> (twiddles.data());

    // The even samples' transform E and the odd ones' O from z = even + i odd, then
    // X[k] = E[k] + e^(-2 pi i k / n) O[k].
    for (int k = 0; k <= h; ++k)
    {
        const int i = k == h ? 0 : k, j = k == 0 ? 0 : h - k;
        const double zr = z[2 * i], zi = z[2 * i + 1], cr = z[2 * j], ci = -z[2 * j + 1];
        const double evenRe = 0.5 * (zr + cr), evenIm = 0.5 * (zi + ci);
        const double oddRe = 0.5 * (zi - ci), oddIm = -0.5 * (zr - cr);
        const double c = w[2 * k], s = w[2 * k + 1];
        out[2 * k] = evenRe + c * oddRe - s * oddIm;
        out[2 * k + 1] = evenIm + c * oddIm + s * oddRe;
    }
}

void RealFft::inverse (const std::complex<double>* spectrum, double* output) noexcept
{
    const int h = n / 2;
    const auto* x = reinterpret_cast<const double*> (spectrum);
    auto* z = reinterpret_cast<double*> (work.data());
    const auto* w = reinterpret_cast<const double*> (twiddles.data());

    for (int k = 0; k < h; ++k)
    {
        // X[k] and conj (X[h - k]); the first and last bins' imaginary parts do not count.
        const double xr = x[2 * k], xi = k == 0 ? 0.0 : x[2 * k + 1];
        const double cr = x[2 * (h - k)], ci = k == 0 ? 0.0 : -x[2 * (h - k) + 1];
        const double evenRe = xr + cr, evenIm = xi + ci;
        const double dr = xr - cr, di = xi - ci;
        const double c = w[2 * k], s = -w[2 * k + 1];
        const double oddRe = dr * c - di * s, oddIm = dr * s + di * c;
        // Z = E + i O, E and O at twice their scale; the half-size inverse then needs 1/n.
        z[2 * k] = evenRe - oddIm;
        z[2 * k + 1] = evenIm + oddRe;
    }

    half.inverse (work.data());
    const double scale = 1.0 / n;

    for (int m = 0; m < n; ++m)
        output[m] = z[m] * scale;
}

} // namespace corvane::monitor
