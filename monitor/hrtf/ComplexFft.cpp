// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/ComplexFft.h"

#include <cmath>
#include <utility>

namespace corvane::monitor
{

ComplexFft::ComplexFft (int size)
    : n (size)
{
    reversed.resize ((size_t) n);
    int bits = 0;

    while ((1 << bits) < n)
        ++bits;

    for (int i = 0; i < n; ++i)
    {
        int r = 0;

        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);

        reversed[(size_t) i] = r;
    }

    // Each twiddle from its own angle: a recurrence would gather rounding over the table.
    const double pi = 3.14159265358979323846;
    twiddles.resize ((size_t) (n / 2));

    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = -2.0 * pi * k / n;
        twiddles[(size_t) k] = { std::cos (angle), std::sin (angle) };
    }
}

void ComplexFft::transform (std::complex<double>* data, bool backwards) const noexcept
{
    for (int i = 0; i < n; ++i)
        if (const int r = reversed[(size_t) i]; r > i)
            std::swap (data[i], data[r]);

    for (int half = 1, stride = n / 2; half < n; half *= 2, stride /= 2)
    {
        for (int start = 0; start < n; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                const auto w = twiddles[(size_t) (k * stride)];
                const double wr = w.real(), wi = backwards ? -w.imag() : w.imag();
                auto& a = data[start + k];
                auto& b = data[start + k + half];
                // The products written out: std::complex's operator* checks for infinities.
                const double br = b.real() * wr - b.imag() * wi;
                const double bi = b.real() * wi + b.imag() * wr;
                b = { a.real() - br, a.imag() - bi };
                a = { a.real() + br, a.imag() + bi };
            }
        }
    }
}

} // namespace corvane::monitor
